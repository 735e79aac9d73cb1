/*
 * Decides which fonts the UI uses and in what order they are tried for a character. Each family is
 * a list of names into font_data, with the main font first, then the stock font, then fallbacks
 * picked for the language's script. Bold fallbacks that are variable fonts get an entry of their
 * own with a raised weight, which strong_weight() finds through FreeType. The credits line is put
 * together from the same carried fonts.
 */
#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include "zorva/ui/theme/fonts.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::theme {
namespace {

using zorva::fonts::QuarnFont;

constexpr float STRONG_WEIGHT = 600;

std::vector<std::string> names(const std::vector<const QuarnFont*>& fonts) {
    std::vector<std::string> out;
    for (const QuarnFont* f : fonts) out.push_back(carried_name(*f));
    return out;
}

// The extra font goes first in a Chinese UI and last in any other.
void place_extra(std::vector<std::string>& list, bool chinese) {
    const std::string name(EXTRA_CHINESE);
    if (chinese) {
        list.insert(list.begin(), name);
    } else {
        list.push_back(name);
    }
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The stock font's data stays empty and only its name counts; both base families start with it
// alone.
FontDefinitions FontDefinitions::stock() {
    FontDefinitions d;
    d.font_data.emplace(std::string(STOCK_FONT), FontData{});
    d.families.emplace(std::string(PROPORTIONAL), std::vector<std::string>{std::string(STOCK_FONT)});
    d.families.emplace(std::string(MONOSPACE), std::vector<std::string>{std::string(STOCK_FONT)});
    return d;
}

// This string is the key in font_data and in the family lists, so both must be built here to
// match.
std::string carried_name(const QuarnFont& font) {
    std::string s = "quarn-fonts ";
    s += font.family;
    s += ' ';
    s += font.style;
    return s;
}

// Gives the weight to ask of a variable font for strong text, or nothing if the bytes do not load,
// there is no weight axis, or the default is heavy enough already. With a default of 400 and a
// maximum of 900 it gives 600; with a maximum of 500 it gives 500; with a default of 700 it gives
// nothing.
std::optional<float> strong_weight(std::span<const unsigned char> bytes, unsigned face_index) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
    std::optional<float> weight;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(face_index),
                           &face) == 0) {
        FT_MM_Var* mm = nullptr;
        if (FT_HAS_MULTIPLE_MASTERS(face) && FT_Get_MM_Var(face, &mm) == 0) {
            for (FT_UInt i = 0; i < mm->num_axis; ++i) {
                const FT_Var_Axis& axis = mm->axis[i];
                if (axis.tag != FT_MAKE_TAG('w', 'g', 'h', 't')) continue;
                // FreeType stores axis values as 16.16 fixed point, hence the division by 65536.
                const float w = std::min(STRONG_WEIGHT, static_cast<float>(axis.maximum) / 65536.0f);
                if (w > static_cast<float>(axis.def) / 65536.0f) weight = w;
                break;
            }
            // Released in reverse order of creation: the axis data and the face both need the
            // library alive.
            FT_Done_MM_Var(lib, mm);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return weight;
}

FontDefinitions font_definitions_with_chinese(std::span<const QuarnFont> carried, const ExtraFont& extra) {
    FontDefinitions d = FontDefinitions::stock();
    d.font_data["Inter"] = FontData{zorva::fonts::INTER_REGULAR};
    d.font_data["Inter-SemiBold"] = FontData{zorva::fonts::INTER_SEMIBOLD};

    const std::string_view script = i18n::language().script();
    const bool chinese = script == "Hans" || script == "Hant";
    const auto regular_fonts = zorva::fonts::ui_fallback(carried, script, "Regular");
    const auto bold_fonts = zorva::fonts::ui_fallback(carried, script, "Bold");
    std::vector<std::string> regular = names(regular_fonts);
    std::vector<std::string> bold = names(bold_fonts);
    for (const QuarnFont* f : regular_fonts) d.font_data[carried_name(*f)] = FontData{f->bytes, f->face_index};
    for (std::size_t i = 0; i < bold_fonts.size(); ++i) {
        const QuarnFont& f = *bold_fonts[i];
        // A font that serves both Regular and Bold has one name, and try_emplace leaves the
        // regular entry as it is.
        d.font_data.try_emplace(bold[i], FontData{f.bytes, f.face_index});
        if (const auto w = strong_weight(f.bytes, f.face_index)) {
            // The raised weight goes under a new name, because changing the shared entry would
            // make regular text heavier too.
            bold[i] += " strong";
            d.font_data[bold[i]] = FontData{f.bytes, f.face_index, w};
        }
    }
    // Copied before the extra font is placed; a later copy would hold it twice.
    std::vector<std::string> monospace_fallbacks = regular;
    if (extra) {
        d.font_data[std::string(EXTRA_CHINESE)] = FontData{*extra, 0, std::nullopt, extra};
        place_extra(regular, chinese);
        place_extra(bold, chinese);
        place_extra(monospace_fallbacks, chinese);
    }
    // A copy, not a reference: the next line overwrites this list, and the semibold family still
    // needs the original.
    const std::vector<std::string> stock_proportional = d.families[std::string(PROPORTIONAL)];
    d.families[std::string(PROPORTIONAL)] = joined(joined({"Inter"}, stock_proportional), regular);
    d.families[std::string(SEMIBOLD_FAMILY)] = joined(joined({"Inter-SemiBold"}, stock_proportional), bold);
    auto& mono = d.families[std::string(MONOSPACE)];
    // The stock font stays ahead of the fallbacks, so even in a Chinese UI the extra font comes
    // second here.
    mono = joined(mono, monospace_fallbacks);
    return d;
}

std::string font_credits_for(std::span<const QuarnFont> carried, bool with_extra) {
    std::vector<std::string_view> list{"Inter"};
    const auto add = [&list](std::string_view family) {
        // Several fonts can share a family, so each is listed once, at its first place: carried
        // families A, A, B give "Inter / A / B".
        if (std::ranges::find(list, family) == list.end()) list.push_back(family);
    };
    for (const QuarnFont& f : carried) add(f.family);
    if (with_extra) add("Noto Sans CJK SC");
    std::string line;
    for (const std::string_view f : list) {
        if (!line.empty()) line += " / ";
        line += f;
    }
    return line;
}

}  // namespace zorva::ui::theme
