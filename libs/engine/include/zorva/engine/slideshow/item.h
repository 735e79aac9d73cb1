#pragma once
// What a slideshow shows at one time: a title screen (intro or ending) or a photo.

#include <compare>
#include <string>
#include <variant>

#include "zorva/catalog/model/ids.h"
#include "zorva/slideshow/title_kind.h"

namespace zorva::engine::slideshow {

// The slide library's screen, named here beside the photos a show holds.
using Title = ::zorva::slideshow::title::Title;

struct Item {
    std::variant<Title, catalog::model::PhotoId> value;

    static Item title(Title t) { return {t}; }
    static Item photo(catalog::model::PhotoId id) { return {id}; }

    friend bool operator==(const Item&, const Item&) = default;
    friend auto operator<=>(const Item&, const Item&) = default;
};

// Title(Intro), Title(Ending), Photo(PhotoId(17)).
std::string debug_text(const Item& item);

}  // namespace zorva::engine::slideshow
