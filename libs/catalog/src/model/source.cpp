/*
 * Builds photo sources and gives them their JSON form: one object whose "type" names the
 * alternative, beside that alternative's own fields. Reading has two paths. The plain one buffers
 * the whole object, finds the tag and reads the record from the buffer. The other, taken when the
 * read's context says that failures are read again, fills the record as its fields arrive if the
 * tag comes first, and otherwise falls back to the buffer.
 */
#include "zorva/catalog/model/source.h"

#include <array>
#include <string_view>
#include <variant>

#include "zorva/json/read.h"
#include "zorva/json/record_fields.h"

namespace zorva::catalog::model {

Source Source::file(std::string path) { return Source{File{std::move(path)}}; }

Source Source::demo(std::uint32_t scene) { return Source{Demo{scene}}; }

}  // namespace zorva::catalog::model

namespace zorva::json {
namespace {

using PhotoSource = catalog::model::Source;

constexpr std::array<std::string_view, 2> TAGS{"file", "demo"};

// Whatever is not a file is written as "demo", so a further alternative would need its own test
// here as well as its own tag.
std::string_view tag_of(const PhotoSource& v) { return v.as_file() ? TAGS[0] : TAGS[1]; }

// The tag's text, refusing a missing or repeated "type".
Result<std::string> read_tag(const ContentObject& object) {
    const Content* tag = nullptr;
    // The loop runs on past the first match, since a second "type" must be refused wherever it
    // stands.
    for (const auto& [key, value] : object) {
        if (key != "type") continue;
        if (tag) return fail(duplicate_field("type"));
        tag = &value;
    }
    if (!tag) return fail(missing_field("type"));
    return from_content<std::string>(*tag);
}

template <class Variant>
Result<void> read_variant(const Content& content, PhotoSource& out) {
    auto v = from_content<Variant>(content);
    if (!v) return fail(std::move(v.error()));
    // Set only once the whole record has been read, so a failure leaves out as it was.
    out.value = std::move(*v);
    return {};
}

// An object buffered whole: its tag, wherever it stands, picks the record read from it.
Result<void> read_buffered(const Content& content, PhotoSource& out) {
    auto tag = read_tag(*content.object());
    if (!tag) return fail(std::move(tag.error()));
    if (*tag == TAGS[0]) return read_variant<PhotoSource::File>(content, out);
    if (*tag == TAGS[1]) return read_variant<PhotoSource::Demo>(content, out);
    return fail(unknown_variant(*tag, TAGS));
}

// The tag met first and the fields of its record so far.
template <class Alt>
struct Streamed {
    Alt alt = detail::RecordTraits<Alt>::default_value();
    detail::FieldReader<Alt> fields;
};

// A read whose failures are read again: when the tag comes first, as written, the fields
// go straight into their record; otherwise the object is buffered as the plain way does.
Result<void> read_tag_first(json::Source& s, PhotoSource& out) {
    // Index 0 means that no tag has started a record yet. Once 1 or 2 is set, later fields go
    // straight to that record and buffered stays empty.
    std::variant<std::monostate, Streamed<PhotoSource::File>, Streamed<PhotoSource::Demo>> body;
    ContentObject buffered;
    auto r = s.for_each_field([&](std::string_view key, json::Source& value) -> Result<void> {
        if (auto* file = std::get_if<1>(&body)) {
            if (key == "type") return fail(duplicate_field("type"));
            return file->fields.field(key, value, file->alt);
        }
        if (auto* demo = std::get_if<2>(&body)) {
            if (key == "type") return fail(duplicate_field("type"));
            return demo->fields.field(key, value, demo->alt);
        }
        // Only a tag in first place starts a record; one that follows another field is buffered
        // like the rest.
        if (buffered.empty() && key == "type") {
            auto kind = value.kind();
            if (!kind) return fail(kind.error());
            if (*kind == Kind::String) {
                auto tag = value.get_string();
                if (!tag) return fail(std::move(tag.error()));
                // An unknown tag is buffered, not refused at once: the rest of the object is still
                // walked, and read_buffered then reports the tag, or a repeated one, as on the
                // plain path.
                if (*tag == TAGS[0]) body.emplace<1>();
                else if (*tag == TAGS[1]) body.emplace<2>();
                else buffered.emplace_back("type", Content{std::string(*tag)});
                return {};
            }
        }
        // A first "type" that is not a string comes here too and is left for read_tag to convert.
        auto content = value.take_content();
        if (!content) return fail(std::move(content.error()));
        buffered.emplace_back(std::string(key), std::move(*content));
        return {};
    });
    if (!r) return r;
    const auto finished = [&](auto& streamed) -> Result<void> {
        if (auto done = streamed.fields.finish(); !done) return done;
        out.value = std::move(streamed.alt);
        return {};
    };
    if (auto* file = std::get_if<1>(&body)) return finished(*file);
    if (auto* demo = std::get_if<2>(&body)) return finished(*demo);
    // No record was started. An empty object also gets here and fails for its missing "type".
    return read_buffered(Content{std::move(buffered)}, out);
}

}  // namespace

void Codec<PhotoSource>::write(Writer& w, const PhotoSource& v) {
    w.begin_object();
    w.key("type");
    w.string(tag_of(v));
    std::visit([&](const auto& variant) { write_fields(w, variant); }, v.value);
    w.end_object();
}

Result<void> Codec<PhotoSource>::read(json::Source& s, PhotoSource& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::Object) return fail(invalid_type(s.found(), "internally tagged enum Source"));
    // Without a context, the plain path is taken.
    if (s.context() && s.context()->failures_read_again()) return read_tag_first(s, out);
    auto content = s.take_content();
    if (!content) return fail(content.error());
    return read_buffered(*content, out);
}

}  // namespace zorva::json
