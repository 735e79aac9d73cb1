#pragma once
// The completion list under the keyword field of the Keywords tab: existing keywords that
// match the typed text and, last, the keyword the text would create. It opens below the field,
// or above it when more rows fit there, scrolls so that the highlighted offer is seen, and
// reports the row clicked and where it lies. The keys that move the highlight are the tab's.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/ui/kit/geometry.h"

namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::i18n {
class Locale;
}

namespace zorva::ui::keywording {

struct Offer;

// Where the list goes and which of its rows it shows.
struct OffersPlace {
    bool above = false;
    std::size_t rows = 0;     // rows drawn, the create row included
    std::size_t visible = 0;  // offer rows drawn
    std::size_t first = 0;    // index of the first offer drawn
    friend bool operator==(const OffersPlace&, const OffersPlace&) = default;
};
// For `offers` existing keywords and a create row when `create`, between the field `anchor`
// and the edges of `screen`; `highlighted` is the 1-based position of the highlighted offer.
OffersPlace place_offers(kit::Rect screen, kit::Rect anchor, std::size_t offers, bool create,
                         std::optional<std::size_t> highlighted);
// The list's width for a field `anchor_width` wide.
float offers_width(float anchor_width);
// The list's outer rectangle for `place` beside `anchor`.
kit::Rect offers_rect(kit::Rect anchor, const OffersPlace& place, bool create);

// A keyword path's parent drawn beside its name in a row from `left` to `right` whose name
// is `label_width` wide, fitted by `measure`; none when less than 30 points are left.
std::optional<std::string> offer_parent_text(std::string_view parent, float left, float right, float label_width,
                                             float (*measure)(std::string_view));

struct OfferChoice {
    enum class Kind { None, Offer, Create };
    Kind kind = Kind::None;
    std::string path;  // the offered keyword chosen
    friend bool operator==(const OfferChoice&, const OfferChoice&) = default;
};
struct OffersShown {
    OfferChoice choice;
    kit::Rect rect;  // the list on screen
};
// Draws the list for `offers` (existing keywords, then at most one to create) beside the
// field `anchor`, with `highlighted` marked; the row clicked in this frame.
OffersShown offers_below(kit::Ui& ui, kit::Rect anchor, std::span<const Offer> offers,
                         std::optional<std::string_view> highlighted);

// "new, inside {parent}".
std::string new_inside_text_in(i18n::Locale language, std::string_view parent);
// "Create the keyword “{path}”".
std::string create_keyword_text_in(i18n::Locale language, std::string_view path);

}  // namespace zorva::ui::keywording
