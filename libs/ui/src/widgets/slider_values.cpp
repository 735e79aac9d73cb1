// The slider's texts and numbers: the shown value, reading a typed one, nudging, snapping,
// the tracks' colours and the per-language reset texts.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "zorva/ui/widgets/slider.h"

namespace zorva::ui::widgets {
namespace {

using kit::Color32;
using i18n::Locale;

// NaN has to be tested apart because std::max(NaN, 1e-9) returns its first argument, the NaN. The
// floor also covers a zero or negative step, so snapped and nudged can divide by the result.
double step_of(const SliderSpec& spec) { return std::isnan(spec.step) ? 1e-9 : std::max(spec.step, 1e-9); }

// The search resumes past the inserted text, so a replacement that contains the pattern is not
// matched again. The pattern must not be empty, since an empty one matches at every position.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Channel values are never negative: adding a half and truncating rounds halves up.
std::uint8_t rounded(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

}  // namespace

// Blends each channel linearly: f = 0 gives a, f = 1 gives b. From 200 to 100 at 0.25 a channel
// becomes 175. The subtraction is done in int, so a falling channel works too. Alpha is not read
// from either colour.
Color32 mixed(Color32 a, Color32 b, double f) {
    return Color32::from_rgb(rounded(a.r + (b.r - a.r) * f), rounded(a.g + (b.g - a.g) * f), rounded(a.b + (b.b - a.b) * f));
}

double snapped(const SliderSpec& spec, double value) {
    const double s = step_of(spec);
    return std::clamp(std::round(value / s) * s, spec.min, spec.max);
}

std::string shown_value(const SliderSpec& spec, double value) {
    std::string text = spec.scale->text(value);
    replace_all(text, "+0.00", "0");
    replace_all(text, "-0.00", "0");
    // A signed zero without decimals is replaced only when it is the whole text, because "-0" also
    // begins texts such as "-0.5".
    if (text == "+0" || text == "-0") text = "0";
    return text;
}

// Turns typed text into a snapped, in-range value, or nullopt if it isn't a plain number. " 12,5 %
// " is trimmed, becomes "12.5 %", loses its unit and parses as 12.5. A trailing K or percent sign
// is dropped without scaling the number.
std::optional<double> typed_value(const SliderSpec& spec, std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string s(text);
    for (char& c : s)
        if (c == ',') c = '.';
    while (!s.empty() && (s.back() == '%' || s.back() == 'K' || s.back() == 'k' || is_space(s.back()))) s.pop_back();
    // Decimal only, whatever the locale: no hexadecimal, no decimal comma left to the C library.
    std::string_view rest = s;
    // std::from_chars accepts a leading minus but not a plus.
    if (rest.starts_with('+')) rest.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v, std::chars_format::general);
    // The end check rejects leftovers: "0x10" parses as 0 and stops at the x. The finite check is
    // needed because from_chars also accepts "inf" and "nan".
    if (ec != std::errc{} || end != rest.data() + rest.size() || !std::isfinite(v)) return std::nullopt;
    return snapped(spec, v);
}

double nudged(const SliderSpec& spec, double value, double steps) {
    const double s = step_of(spec);
    // Without a positive spec.nudge, one nudge is about a 200th of the range in whole steps, and
    // at least one step. A range of 100 with step 0.1 gives 5 steps, or 0.5; a range of 10 with
    // step 1 rounds to 0 and is raised to 1.
    const double unit = spec.nudge > 0 ? spec.nudge : std::max(std::round((spec.max - spec.min) / 200.0 / s), 1.0) * s;
    return snapped(spec, value + steps * unit);
}

Color32 hex(std::string_view text) {
    const Color32 grey = Color32::from_rgb(128, 128, 128);
    while (text.starts_with('#')) text.remove_prefix(1);
    if (text.starts_with('+')) text.remove_prefix(1);
    // A lone "#" ends up here; the digit loop would otherwise leave v at 0 and return black.
    if (text.empty()) return grey;
    std::uint64_t v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return grey;
        v = v * 16 + static_cast<std::uint64_t>(d);
        // Checked after every digit, so v cannot overflow its 64 bits however long the text is.
        // Eight digits still pass, and the casts below then drop the top byte: "ff102030" gives
        // 16, 32, 48.
        if (v > 0xffffffffu) return grey;
    }
    return Color32::from_rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
}

Color32 TrackStops::at(double t) const {
    // Must come before count - 1, which would wrap around for an unsigned zero.
    if (count == 0) return hex("");
    const double at = t * static_cast<double>(count - 1);
    const std::size_t last = count - 1;
    // Stops are evenly spaced over t from 0 to 1. With three stops, t = 0.75 gives at = 1.5, so
    // stops 1 and 2 are mixed half and half. At t = 1 both indices are held at the last stop,
    // which also makes a single stop work.
    const std::size_t i = std::min(static_cast<std::size_t>(std::floor(at)), last);
    const std::size_t j = std::min(i + 1, last);
    return mixed(colours[i], colours[j], at - std::floor(at));
}

std::string reset_hint(Locale language, std::string_view label) {
    std::string_view tail;
    // The separator belongs to each tail, as some languages use a colon instead of a dash. A value
    // that matches no case leaves the tail empty and the label is returned alone.
    switch (language) {
        case Locale::English: tail = " — double-click to reset it"; break;
        case Locale::SimplifiedChinese: tail = " — 双击可重置"; break;
        case Locale::TraditionalChinese: tail = " — 按兩下可重設"; break;
        case Locale::Japanese: tail = "：ダブルクリックでリセット"; break;
        case Locale::Portuguese: tail = " — clique duas vezes para redefinir"; break;
        case Locale::Spanish: tail = ": doble clic para restablecer"; break;
        case Locale::German: tail = " — zum Zurücksetzen doppelklicken"; break;
        case Locale::Russian: tail = " — двойной щелчок для сброса"; break;
        case Locale::French: tail = " — double-cliquez pour réinitialiser"; break;
        case Locale::Ukrainian: tail = " — подвійне клацання для скидання"; break;
        case Locale::Polish: tail = " — kliknij dwukrotnie, aby wyzerować"; break;
        case Locale::Czech: tail = " — dvojklikem obnovíte"; break;
        case Locale::Italian: tail = ": doppio clic per reimpostarlo"; break;
        case Locale::Georgian: tail = " — ორმაგი დაწკაპუნებით ჩამოყრა"; break;
    }
    return std::string(label) + std::string(tail);
}

// Word order differs by language: Japanese and German put the verb after the label, the others
// before it. The label is inserted as given, without translation.
std::string reset_announcement(Locale language, std::string_view label) {
    const auto before = [&](std::string_view head) { return std::string(head) + std::string(label); };
    const auto after = [&](std::string_view tail) { return std::string(label) + std::string(tail); };
    switch (language) {
        case Locale::English: return before("Reset ");
        case Locale::SimplifiedChinese: return before("重置");
        case Locale::TraditionalChinese: return before("重設");
        case Locale::Japanese: return after("をリセット");
        case Locale::Portuguese: return before("Redefinir ");
        case Locale::Spanish: return before("Restablecer ");
        case Locale::German: return after(" zurücksetzen");
        case Locale::Russian: return before("Сбросить: ");
        case Locale::French: return before("Réinitialiser ");
        case Locale::Ukrainian: return before("Скинути: ");
        case Locale::Polish: return before("Wyzeruj ");
        case Locale::Czech: return before("Obnovit ");
        case Locale::Italian: return before("Reimposta ");
        case Locale::Georgian: return before("ჩამოყრა: ");
    }
    // Reached only by a value outside the listed cases, which gets the English wording.
    return before("Reset ");
}

}  // namespace zorva::ui::widgets
