// The model texts both features share: sizes in decimal units, sentences, licence lines, and
// the two twins' names and state.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/faces/settings_tab.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/models/models.h"
#include "zorva/ui/texts/labels.h"
#include "panels/json_fields.h"
#include "panels/models/twin.h"

namespace zorva::ui::panels {

namespace {

using nlohmann::json;
using json_fields::member;

// Formats a byte count in steps of 1000: whole kilobytes below a million, one decimal below ten
// million, whole megabytes from there on. The unit words come from the caller, so the rounding is
// the same in each language.
std::string size_text(const json& bytes, std::string_view kb, std::string_view mb) {
    // Takes whole numbers at or above 0, in either of the JSON library's integer forms. A negative
    // number, a fraction, a text or null gives an empty string.
    if (!bytes.is_number_unsigned() && !(bytes.is_number_integer() && bytes.get<std::int64_t>() >= 0)) return {};
    const auto n = bytes.get<std::uint64_t>();
    // Rounds to the nearest thousand but shows at least 1, so 0 and 300 bytes both read as 1 and
    // 1,500 reads as 2.
    if (n < 1'000'000) return fmt::format("{} {}", std::max<std::uint64_t>(1, (n + 500) / 1000), kb);
    if (n < 10'000'000) {
        // The nearest tenth, an exact tie going to the even digit.
        const std::uint64_t tenths = n / 100'000, rest = n % 100'000;
        // 1,250,000 is 12 tenths with a rest of exactly 50,000; 12 is even, so it stays 1.2.
        // 1,350,000 has 13 tenths, which is odd, and becomes 1.4. 9,960,000 rounds up to 100
        // tenths and reads 10.0.
        const std::uint64_t rounded = rest > 50'000 || (rest == 50'000 && tenths % 2 == 1) ? tenths + 1 : tenths;
        return fmt::format("{}.{} {}", rounded / 10, rounded % 10, mb);
    }
    return fmt::format("{} {}", (n + 500'000) / 1'000'000, mb);
}

// The licence words, translated for AI Denoise models.
// translated
constexpr std::string_view UNKNOWN_LICENCE[] = {"Unknown licence"};
// translated
constexpr std::string_view CATEGORIES[] = {"commercial use allowed", "commercial use subject to GPL conditions",
                                           "non-commercial use only", "terms unclear"};

// Both fields hold the English wording. Translating them is left to the licence_line that asked.
struct Licence {
    std::string name, category;
};

// Reads the licence leniently: a missing object, name or commercial value still gives a full line.
// With gpl_case set, a commercial licence whose name starts with GPL, such as GPL-3.0, gets the
// wording about conditions.
Licence licence_of(const json& model, bool gpl_case) {
    const json* licence = member(model, "licence");
    // This has to be a named local, because l below is a reference that may be bound to it.
    const json none = json::object();
    const json& l = licence && licence->is_object() ? *licence : none;
    const json* name = member(l, "name");
    Licence out;
    out.name = name && name->is_string() && !name->get_ref<const std::string&>().empty() ? name->get<std::string>()
                                                                                         : std::string(UNKNOWN_LICENCE[0]);
    const json* commercial = member(l, "commercial");
    if (commercial && *commercial == "yes")
        out.category = CATEGORIES[gpl_case && out.name.size() >= 3 && out.name.starts_with("GPL") ? 1 : 0];
    else if (commercial && *commercial == "no")
        out.category = CATEGORIES[2];
    else
        out.category = CATEGORIES[3];
    return out;
}

// These four are plain functions so that a Twin can hold their addresses. Each returns a reference
// into the panel state, so a caller's change is made there and not to a copy.
std::uint64_t& face_generation(const panels::models::ModelScope& scope) { return scope.faces.generation; }
std::uint64_t& denoise_generation(const panels::models::ModelScope& scope) { return scope.denoise.generation; }
std::vector<std::string>& face_downloads(const panels::models::ModelScope& scope) { return scope.faces.downloads; }
std::vector<std::string>& denoise_downloads(const panels::models::ModelScope& scope) { return scope.denoise.downloads; }

}  // namespace

namespace faces {

std::string mb(const json& bytes) { return size_text(bytes, "KB", "MB"); }

// Trims first, so that the capital goes to the first real letter and the ending is judged without
// trailing blanks. "disk full " becomes "Disk full.", while blank text stays empty and gets no
// full stop.
std::string sentence(std::string_view text) {
    std::string out = i18n::upper_first(base::trim_white(text));
    if (!out.empty() && !out.ends_with('.') && !out.ends_with('!') && !out.ends_with('?')) out += '.';
    return out;
}

std::string licence_line(const json& model) {
    const Licence l = licence_of(model, false);
    return fmt::format("{} · {}", l.name, l.category);
}

}  // namespace faces

namespace denoise {

// Only the unit words depend on the language. The digits and the decimal point are the same as for
// faces.
std::string mb(const json& bytes) {
    switch (i18n::language()) {
        case i18n::Locale::French: return size_text(bytes, "Ko", "Mo");
        case i18n::Locale::Ukrainian: return size_text(bytes, "КБ", "МБ");
        default: return size_text(bytes, "KB", "MB");
    }
}

std::string sentence(std::string_view text) { return faces::sentence(text); }

std::string licence_line(const json& model) {
    const Licence l = licence_of(model, true);
    return fmt::format("{} · {}", i18n::tr(l.name), i18n::tr(l.category));
}

}  // namespace denoise

namespace models {

std::string Twin::shown(std::string_view english) const {
    return std::string(denoise ? i18n::tr(english) : english);
}

// The prefix already ends in a colon, so the action "remove" on the id "a" gives "faces:remove:a".
std::string Twin::name(std::string_view action, std::string_view id) const {
    return fmt::format("{}{}:{}", prefix, action, id);
}

std::string Twin::command(std::string_view action) const { return fmt::format("{}.{}", feature, action); }

const Twin& faces_twin() {
    // The values are given by position, so they must stay in the order of Twin's fields. The
    // object is built at the first call and lives on, which lets callers keep the reference.
    static const Twin twin{false,           "faces:",      "faces",        "faceModel", &faces::mb, &faces::licence_line,
                           &face_generation, &face_downloads};
    return twin;
}

const Twin& denoise_twin() {
    static const Twin twin{true,
                           "denoise:",
                           "denoise",
                           "denoiseModel",
                           &denoise::mb,
                           &denoise::licence_line,
                           &denoise_generation,
                           &denoise_downloads};
    return twin;
}

}  // namespace models

}  // namespace zorva::ui::panels
