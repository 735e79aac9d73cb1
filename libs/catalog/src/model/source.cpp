#include "zorva/catalog/model/source.h"

#include <array>
#include <string_view>

#include "zorva/json/read.h"
#include "zorva/json/record_fields.h"

namespace zorva::json {
namespace {

using PhotoSource = catalog::model::Source;

constexpr std::array<std::string_view, 2> TAGS{"file", "demo"};

std::string_view tag_of(const PhotoSource& v) { return v.as_file() ? TAGS[0] : TAGS[1]; }

// The tag's text, refusing a missing or repeated "type".
Result<std::string> read_tag(const ContentObject& object) {
    const Content* tag = nullptr;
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
    out.value = std::move(*v);
    return {};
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
    auto content = s.take_content();
    if (!content) return fail(content.error());
    auto tag = read_tag(*content->object());
    if (!tag) return fail(std::move(tag.error()));
    if (*tag == TAGS[0]) return read_variant<PhotoSource::File>(*content, out);
    if (*tag == TAGS[1]) return read_variant<PhotoSource::Demo>(*content, out);
    return fail(unknown_variant(*tag, TAGS));
}

}  // namespace zorva::json
