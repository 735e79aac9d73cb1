/*
 * Orders a list of fonts for fallback and returns pointers into that list, so it must outlive the
 * result. The UI order is the CJK order followed by the remaining fonts; the two groups split on
 * is_cjk, so no row appears twice.
 */
#include <algorithm>
#include <tuple>

#include "zorva/fonts/carried.h"

namespace zorva::fonts {
namespace {

constexpr std::array<std::string_view, 10> CJK_SCRIPTS{"Hans", "Hant", "Jpan", "Kore", "Hang",
                                                       "Hani", "Bopo", "Yiii", "Nshu", "Tang"};

bool lists(const QuarnFont& font, std::string_view script) {
  return std::ranges::find(font.scripts, script) != font.scripts.end();
}

// A stable sort by a key of booleans, false first, so ties keep the list's order.
template <class Key>
void sort_by(std::vector<const QuarnFont*>& fonts, Key key) {
  std::ranges::stable_sort(fonts, [&](const QuarnFont* a, const QuarnFont* b) { return key(*a) < key(*b); });
}

}  // namespace

bool is_cjk(const QuarnFont& font) {
  return std::ranges::any_of(font.scripts, [](std::string_view s) { return std::ranges::find(CJK_SCRIPTS, s) != CJK_SCRIPTS.end(); });
}

std::vector<const QuarnFont*> cjk_fallback(std::span<const QuarnFont> fonts, std::string_view script,
                                           std::string_view style) {
  std::vector<const QuarnFont*> out;
  for (const QuarnFont& f : fonts)
    if (is_cjk(f)) out.push_back(&f);
  sort_by(out, [&](const QuarnFont& f) {
    // A Simplified Chinese font also serves Traditional Chinese.
    const bool serves = lists(f, script) || (script == "Hant" && lists(f, "Hans"));
    // Tuples compare left to right, so an earlier test outranks the later ones. Over QUARN_FONTS,
    // Jpan with Regular gives BIZ UDPGothic Regular, its Bold, IPAexMincho, BIZ UDMincho, then
    // Noto Sans CJK SC: family is tested before style, and the two Mincho faces tie.
    return std::tuple(!serves, f.scripts.size() != 1, f.family != "BIZ UDPGothic", f.style != style,
                      f.family.find("Mincho") != std::string_view::npos);
  });
  return out;
}

std::vector<const QuarnFont*> ui_fallback(std::span<const QuarnFont> fonts, std::string_view script,
                                          std::string_view style) {
  std::vector<const QuarnFont*> out = cjk_fallback(fonts, script, style);
  std::vector<const QuarnFont*> others;
  // A font that lists only Latn, or no script, falls in neither group and is left out.
  for (const QuarnFont& f : fonts)
    if (!is_cjk(f) && std::ranges::any_of(f.scripts, [](std::string_view s) { return s != "Latn"; }))
      others.push_back(&f);
  sort_by(others, [&](const QuarnFont& f) { return f.style != style; });
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

}  // namespace zorva::fonts
