/*
 * Tells whether an operation, once written as JSON, can be read back by a quick path that fills
 * records straight from the text instead of buffering objects. The operation's opening tag picks
 * the alternative, whose codec then reads the same object through a wrapper that refuses a second
 * tag. A batch hands each member's text back to the same reader, one level deeper. A departure
 * from the expected form gives nullopt, without an error text. A batch given at the top is written
 * and checked member by member, with its total size added up alongside.
 */
#include "ops/written_op.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/shared_documents.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::catalog::ops {
namespace {

using json::Result;
using json::Source;

constexpr std::string_view TAG = "op";

// The alternative named by the text's opening `{"op":"name"`.
std::optional<std::size_t> leading_tag(std::string_view text) {
    // The match is exact, byte for byte: a space after the brace or another key in front gives
    // nullopt, and the quick path is not taken.
    constexpr std::string_view OPEN = R"({"op":")";
    if (!text.starts_with(OPEN)) return std::nullopt;
    const auto end = text.find('"', OPEN.size());
    if (end == std::string_view::npos) return std::nullopt;
    const auto name = text.substr(OPEN.size(), end - OPEN.size());
    // The position found doubles as the index into ALTERNATIVES, so the tags must stand in the
    // variant's order.
    for (std::size_t i = 0; i < Op::TAGS.size(); ++i)
        if (Op::TAGS[i] == name) return i;
    return std::nullopt;
}

// The operation's object as its alternative's record sees it: the tag is an unknown key
// there, skipped, but a second one is refused as the buffered reader refuses it.
class TagOnce final : public Source {
public:
    // Keeps a reference only, so the wrapped source must outlive the wrapper; read() makes both
    // for the length of one callback.
    explicit TagOnce(Source& s) : s_(s) {}

    Result<json::Kind> kind() override { return s_.kind(); }
    Result<void> get_null() override { return s_.get_null(); }
    Result<bool> get_bool() override { return s_.get_bool(); }
    Result<std::uint64_t> get_u64() override { return s_.get_u64(); }
    Result<std::int64_t> get_i64() override { return s_.get_i64(); }
    Result<double> get_f64() override { return s_.get_f64(); }
    Result<std::string_view> get_string() override { return s_.get_string(); }
    Result<void> for_each_field(json::FieldVisitor visit) override {
        // Counts the tags of this one object. The visitor receives the inner source of each value,
        // not a wrapped one, so an "op" key deeper down is not counted here.
        int tags = 0;
        return s_.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
            if (key == TAG && ++tags > 1) return json::fail(json::duplicate_field(TAG));
            return visit(key, value);
        });
    }
    Result<void> for_each_element(json::ElementVisitor visit) override { return s_.for_each_element(visit); }
    Result<json::Content> take_content() override { return s_.take_content(); }
    Result<nlohmann::json> take_value() override { return s_.take_value(); }
    Result<std::optional<json::TextSpan>> take_span() override { return s_.take_span(); }
    json::ReadContext* context() override { return s_.context(); }
    std::string found() override { return s_.found(); }
    json::Error array_too_long(std::size_t count) override { return s_.array_too_long(count); }
    json::Error enum_map_not_single_key() override { return s_.enum_map_not_single_key(); }
    json::Error enum_wrong_type() override { return s_.enum_wrong_type(); }

private:
    Source& s_;
};

class WrittenReader {
public:
    // Must be called before text that earlier documents were read from is replaced, as their keys
    // are views of it.
    void forget_documents() { documents_.clear(); }

    std::optional<Op> read(json::TextSpan span, int batches) {
        const auto index = leading_tag(span.text);
        // At the nesting limit an operation is declined whether or not it is a batch, so readers_
        // never holds more than MAX_BATCH_NESTING parsers.
        if (!index || batches >= Op::MAX_BATCH_NESTING) return std::nullopt;
        // A batch's members are read while the batch is: one parser per level.
        while (readers_.size() <= static_cast<std::size_t>(batches)) readers_.push_back(std::make_unique<json::TextReader>());
        std::optional<Op> out;
        const auto r = readers_[batches]->read(
            span,
            [&](Source& s) -> Result<void> {
                TagOnce fields(s);
                // The codec meets the whole object again from its start, tag included, since
                // leading_tag only looked at the text.
                out = ALTERNATIVES[*index](*this, fields, batches);
                if (!out) return json::fail(std::string("not as written"));
                return {};
            },
            &documents_);
        // The messages given to fail along the way are dropped here; the caller learns only that
        // nothing was read.
        if (!r) return std::nullopt;
        return out;
    }

private:
    using Alternative = std::optional<Op> (*)(WrittenReader&, Source&, int);

    template <std::size_t I>
    static std::optional<Op> alternative(WrittenReader& self, Source& s, int batches) {
        using Alt = std::variant_alternative_t<I, Op::Value>;
        if constexpr (std::is_same_v<Alt, Batch>) {
            return self.batch(s, batches);
        } else {
            Alt alt{};
            if (!json::Codec<Alt>::read(s, alt)) return std::nullopt;
            return Op(std::move(alt));
        }
    }

    // Built from the variant's size, with one entry per alternative in its order.
    static constexpr auto ALTERNATIVES = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Alternative, sizeof...(I)>{&alternative<I>...};
    }(std::make_index_sequence<std::variant_size_v<Op::Value>>{});

    std::optional<Op> batch(Source& s, int batches) {
        Batch batch;
        bool listed = false;
        const auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
            // The "op" tag passes through here too and is ignored, as is an unknown key.
            if (key != "ops") return {};
            if (listed) return json::fail(json::duplicate_field(key));
            listed = true;
            const auto kind = value.kind();
            if (!kind || *kind != json::Kind::Array) return json::fail(std::string("not a sequence"));
            return value.for_each_element([&](std::size_t, Source& member) -> Result<void> {
                // The member is taken as text, not as a parsed value, because leading_tag works on
                // text; the next level's own parser then reads it while this one is still in the
                // middle of the list.
                auto span = member.take_span();
                if (!span || !*span) return json::fail(std::string("not an operation object"));
                auto op = read(**span, batches + 1);
                if (!op) return json::fail(std::string("member not as written"));
                batch.ops.push_back(std::move(*op));
                return {};
            });
        });
        // A batch without "ops" is declined, while an empty list gives an empty batch.
        if (!r || !listed) return std::nullopt;
        return Op(std::move(batch));
    }

    // Held by pointer so that adding a level, which may move the vector's elements, leaves the
    // parsers of the enclosing levels where they are while they run.
    std::vector<std::unique_ptr<json::TextReader>> readers_;
    model::SharedDocuments documents_;
};

}  // namespace

// Success means that each text was read into an operation; the result is not compared with the one
// written. The kept texts are shared by all members, so a document that repeats can be copied
// instead of written anew.
bool reads_back_quickly(const Op& op, json::RepeatedTexts& texts) {
    WrittenReader reader;
    auto text = std::make_shared<std::string>();
    const auto read = [&](const Op& one, int depth, int batches) {
        // A text the kept texts point into stays as it is; the next member gets a new one.
        if (text.use_count() > 1) {
            text = std::make_shared<std::string>();
        } else {
            text->clear();
        }
        json::append_text(text, one, texts);
        // Taken before the padding is added, so that the span ends where the JSON ends and the
        // zero bytes lie behind it.
        const std::size_t size = text->size();
        text->append(json::TEXT_PADDING, '\0');
        reader.forget_documents();  // their keys view the text, about to be rewritten
        return reader.read(json::TextSpan{std::string_view(text->data(), size), depth}, batches).has_value();
    };
    const auto* batch = std::get_if<Batch>(&op.value);
    // A lone operation is its own outermost object: depth 1, with no batch around it.
    if (!batch) return read(op, 1, 0);
    // {"op":"batch","ops":[...]}: its members stand in the list at depth 3, inside one batch.
    std::size_t total = json::to_text(Op(Batch{})).size() + (batch->ops.empty() ? 0 : batch->ops.size() - 1);
    // The total starts with an empty batch's text and one comma between neighbours. With members
    // of 100, 120 and 80 bytes that is 23 + 2 + 300 = 325.
    for (const Op& member : batch->ops) {
        if (!read(member, 3, 1)) return false;
        // text is the buffer the last read used, even if it was replaced, and its padding is not
        // part of the batch's size.
        total += text->size() - json::TEXT_PADDING;
        // Checked after each member, so an oversized batch stops early instead of being written to
        // its end.
        if (total > json::DEFAULT_MAX_TEXT_BYTES) return false;
    }
    return true;
}

}  // namespace zorva::catalog::ops
