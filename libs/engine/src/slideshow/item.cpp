/*
 * Turns a slideshow item into short text: the title screen's name or the photo's id, as in
 * Photo(PhotoId(7)).
 */
#include "zorva/engine/slideshow/item.h"

namespace zorva::engine::slideshow {

std::string debug_text(const Item& item) {
    if (const auto* t = std::get_if<Title>(&item.value)) return *t == Title::Intro ? "Title(Intro)" : "Title(Ending)";
    return "Photo(PhotoId(" + std::to_string(std::get<catalog::model::PhotoId>(item.value).value) + "))";
}

}  // namespace zorva::engine::slideshow
