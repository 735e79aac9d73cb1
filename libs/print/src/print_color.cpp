/*
 * Checks a print's colour settings and reads and writes the printer profile as JSON. The profile
 * is a variant stored as one object whose kind field names the alternative, next to that
 * alternative's own fields. Both directions take the names from PROFILE_KINDS. Reading does not
 * call validate, so an empty path passes the codec and is refused only there.
 */
#include "zorva/print/print_color.h"

#include <cmath>

#include <fmt/format.h>

#include "zorva/json/read.h"
#include "zorva/json/record_fields.h"

namespace zorva::print::print_color {

using print::PrintError;
using print::PrintResult;
using print::failure;
using print::invalid;
using print::too_large;

PrintResult<void> PrintColorSettings::validate() const {
    for (const auto& [key, v] : {std::pair{"brightness", brightness}, std::pair{"contrast", contrast}})
        if (!std::isfinite(v) || v < -100 || v > 100)
            return invalid(fmt::format("{} must be a number from -100 to 100", key));
    // Only an empty path is caught here; whether the file exists shows when it is opened.
    if (const auto* icc = profile.as_icc(); icc && icc->path.empty())
        return invalid("the printer profile needs a path");
    return {};
}

}  // namespace zorva::print::print_color

namespace zorva::json {

namespace {

using print::print_color::PrintProfile;

// The order must be that of the variant's alternatives, since write picks the name by index and
// read matches by position.
constexpr std::array<std::string_view, 2> PROFILE_KINDS{"managed", "icc"};

template <class Variant>
Result<void> read_profile_variant(const Content& content, PrintProfile& out) {
    // out is assigned only after the fields were read, so a failure leaves it as it was.
    auto v = from_content<Variant>(content);
    if (!v) return fail(std::move(v.error()));
    out.value = std::move(*v);
    return {};
}

}  // namespace

void Codec<PrintProfile>::write(Writer& w, const PrintProfile& v) {
    w.begin_object();
    w.key("kind");
    w.string(PROFILE_KINDS[v.value.index()]);
    // The alternative's fields go into the same object as kind, not into a nested one.
    std::visit([&](const auto& variant) { write_fields(w, variant); }, v.value);
    w.end_object();
}

Result<void> Codec<PrintProfile>::read(Source& s, PrintProfile& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::Object) return fail(invalid_type(s.found(), "internally tagged enum PrintProfile"));
    // The whole object is taken in first because kind may come after the fields that depend on it.
    auto content = s.take_content();
    if (!content) return fail(std::move(content.error()));
    const Content* tag = nullptr;
    // Goes on after the first kind so that a second one is reported instead of being ignored.
    for (const auto& [key, value] : *content->object()) {
        if (key != "kind") continue;
        if (tag) return fail(duplicate_field("kind"));
        tag = &value;
    }
    if (!tag) return fail(missing_field("kind"));
    auto name = from_content<std::string>(*tag);
    if (!name) return fail(std::move(name.error()));
    if (*name == PROFILE_KINDS[0]) return read_profile_variant<PrintProfile::Managed>(*content, out);
    if (*name == PROFILE_KINDS[1]) return read_profile_variant<PrintProfile::Icc>(*content, out);
    return fail(unknown_variant(*name, PROFILE_KINDS));
}

}  // namespace zorva::json
