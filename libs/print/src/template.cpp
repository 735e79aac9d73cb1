/*
 * Validates print settings and converts them to and from named templates, which hold the settings
 * as JSON. PrintTemplate::create checks a copy, removes what belongs to the current session and
 * stores the rest; settings_with decodes it again, adds the caller's guides and validates the
 * result. The codec at the end keeps an entry it cannot decode as damaged together with its JSON,
 * so one bad entry does not fail the list and is written back with its content. Such an entry is
 * refused only when its settings are asked for.
 */
#include "zorva/print/template.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/write.h"
#include "zorva/print/numbers.h"
#include "zorva/print/print_json.h"

namespace zorva::print::template_ {

namespace {

// A template entry as stored: both keys required, others passed over.
struct StoredTemplate {
    std::string name;
    // Stays JSON at this stage: whether it decodes as print settings is found out in
    // settings_with.
    json::Boxed settings;
};

constexpr auto json_record(std::type_identity<StoredTemplate>) {
    return json::record("PrintTemplate", json::field("name", &StoredTemplate::name).required(),
                        json::field("settings", &StoredTemplate::settings).required());
}

bool template_name_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

PrintResult<void> PrintSettings::validate() {
    // The layout is validated on a copy because its check may change next_id. That number is taken
    // over at the end, so a later refusal leaves the layout as it was.
    layout::Layout checked = layout;
    if (auto ok = checked.validate(); !ok) return ok;
    if (!in_range(image.border_width, 0, 2))
        return invalid(fmt::format("border width must be 0 to {} in", number_text(2)));
    if (!in_range(image.stroke_width_pt, 0, 36))
        return invalid(fmt::format("stroke width must be 0 to {} pt", number_text(36)));
    if (!in_range(guides.grid_size, 0.05, 10)) return std::unexpected(range_error("grid size", 0.05, 10));
    if (!in_range(job.ppi, 72, 720)) return std::unexpected(range_error("ppi", 72, 720));
    if (auto ok = job.color.validate(); !ok) return ok;
    layout.next_id = checked.next_id;
    return {};
}

PrintResult<std::string> clean_name(std::string_view name) {
    const std::string_view trimmed = base::trim_white(name);
    // The limit counts code points, not bytes, so an accented letter stored in two bytes counts
    // once.
    const std::u32string chars = base::code_points(trimmed);
    // Checked after trimming, so a name of nothing but white space is refused as empty.
    bool usable = !chars.empty() && chars.size() <= MAX_NAME_CHARS;
    for (char32_t c : chars) usable = usable && !template_name_control(c);
    if (!usable)
        return invalid(
            fmt::format("a template name is 1 to {} characters without control characters", MAX_NAME_CHARS));
    return std::string(trimmed);
}

PrintResult<PrintTemplate> PrintTemplate::create(std::string_view name, const PrintSettings& settings) {
    PrintSettings copy = settings;
    if (auto ok = copy.validate(); !ok) return std::unexpected(std::move(ok.error()));
    // A template keeps the arrangement of the cells but not the photos placed in them.
    for (auto& cell : copy.layout.cells) cell.photo.reset();
    nlohmann::json value = json::to_value(copy);
    // The guides are not part of a template; settings_with takes them from its caller.
    value.erase("guides");
    auto cleaned = clean_name(name);
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
    PrintTemplate t;
    t.name = std::move(*cleaned);
    t.settings = std::move(value);
    return t;
}

PrintResult<PrintSettings> PrintTemplate::settings_with(const layout::Guides& guides) const {
    const auto failed = [this](base::ErrorKind kind, std::string_view why) {
        return failure(kind, fmt::format("template `{}`: {}", name, why));
    };
    if (damaged) return failed(base::ErrorKind::Corrupt, damaged->error);
    auto read = json::from_value<PrintSettings>(settings.get());
    if (!read) return failed(base::ErrorKind::Corrupt, read.error().message());
    // Set before validate(), which checks the grid size in the guides, so an unusable size from
    // the caller is reported here too.
    read->guides = guides;
    if (auto ok = read->validate(); !ok) return failed(ok.error().kind(), ok.error().message());
    return std::move(*read);
}

}  // namespace zorva::print::template_

namespace zorva::json {

using print::template_::PrintTemplate;

void Codec<PrintTemplate>::write(Writer& w, const PrintTemplate& v) {
    // A damaged entry goes out as the JSON it was read from, so saving does not lose what could
    // not be decoded.
    if (v.damaged) return write_value(w, v.damaged->stored.get());
    w.begin_object();
    w.key("name");
    w.string(v.name);
    w.key("settings");
    write_value(w, v.settings.get());
    w.end_object();
}

Result<void> Codec<PrintTemplate>::read(Source& s, PrintTemplate& out) {
    // The value is buffered because it may be decoded twice: as a template, and after a failure
    // there as plain JSON.
    auto content = s.take_content();
    if (!content) return fail(std::move(content.error()));
    // Clears an earlier name or damage mark, so a reused object carries nothing over.
    out = PrintTemplate{};
    auto stored = from_content<print::template_::StoredTemplate>(*content);
    if (stored) {
        out.name = std::move(stored->name);
        out.settings = std::move(stored->settings);
        return {};
    }
    auto whole = from_content<nlohmann::json>(*content);
    if (!whole) return fail(std::move(whole.error()));
    // Listed under the name it gives, when it gives one.
    if (const Content* name = content->find("name"); name && name->string()) out.name = *name->string();
    out.settings = nlohmann::json();
    // The read still succeeds. The reason is kept for settings_with and the JSON for write().
    out.damaged = PrintTemplate::Damage{stored.error().message(), std::move(*whole)};
    return {};
}

}  // namespace zorva::json
