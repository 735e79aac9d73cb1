/*
 * Turns slideshow items into render slots and back, hashes and prints slots, and sorts their kinds
 * into groups. The groups steer a request: whether it gets the display, keeps a stage cache, runs
 * at lowered priority or marks its memory as background work. They are independent of each other,
 * and a kind can be in several. A new kind needs a place in each: left out, it gets no display and
 * no stage cache but does run in the background.
 */
#include "zorva/ui/render/slot.h"

#include <variant>

namespace zorva::ui::render {

using engine::slideshow::Item;
using engine::slideshow::Title;
using K = Slot::Kind;

// The last part is 0 for a photo, 1 for the intro and 2 for the ending; item() reads it back the
// same way. Titles carry 0 as their value.
Slot Slot::slide(const Item& item) {
    if (const auto* t = std::get_if<Title>(&item.value)) return {K::Slide, 0, static_cast<std::uint8_t>(*t == Title::Intro ? 1 : 2)};
    return {K::Slide, std::get<PhotoId>(item.value).value, 0};
}

// Both thumbnail kinds lead to the same photo.
std::optional<PhotoId> Slot::thumb_photo() const {
    if (kind_ != K::Thumb && kind_ != K::ThumbQuick) return std::nullopt;
    return PhotoId{value_};
}

std::optional<Item> Slot::item() const {
    if (kind_ != K::Slide) return std::nullopt;
    if (title_ == 0) return Item::photo(PhotoId{value_});
    return Item::title(title_ == 1 ? Title::Intro : Title::Ending);
}

std::size_t SlotHash::operator()(const Slot& s) const noexcept {
    // SplitMix64's finaliser over the three parts.
    std::uint64_t x = s.value() ^ (std::uint64_t{static_cast<std::uint8_t>(s.kind())} << 56);
    // Keeps a title apart from a photo whose id is 0. One is added so that a title with enum value
    // 0 still changes the hash.
    if (const auto item = s.item(); item && std::holds_alternative<Title>(item->value))
        x ^= std::uint64_t{1 + static_cast<unsigned>(std::get<Title>(item->value))} << 48;
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

std::string debug_text(const Slot& slot) {
    const auto n = [&] { return std::to_string(slot.value()); };
    switch (slot.kind()) {
        case K::Thumb: return "Thumb(PhotoId(" + n() + "))";
        case K::ThumbQuick: return "ThumbQuick(PhotoId(" + n() + "))";
        case K::Main: return "Main";
        case K::Region: return "Region";
        case K::RegionBefore: return "RegionBefore";
        case K::Preview: return "Preview";
        case K::Before: return "Before";
        case K::Compare: return "Compare(" + n() + ")";
        case K::CompareRegion: return "CompareRegion(" + n() + ")";
        case K::Prefetch: return "Prefetch(" + n() + ")";
        case K::Variant: return "Variant(" + n() + ")";
        case K::Hover: return "Hover";
        case K::Import: return "Import(" + n() + ")";
        case K::Second: return "Second";
        // The item can be read unchecked, as a slide slot always has one.
        case K::Slide: return "Slide(" + engine::slideshow::debug_text(*slot.item()) + ")";
        case K::SlidePreview: return "SlidePreview";
        case K::HdrHistogram: return "HdrHistogram";
    }
    return "?";
}

bool is_display(const Slot& slot) {
    switch (slot.kind()) {
        case K::Main: case K::Region: case K::RegionBefore: case K::Before: case K::Compare: case K::CompareRegion:
        case K::Hover: case K::Second: case K::Slide:
            return true;
        default:
            return false;
    }
}

bool is_stage(const Slot& slot) {
    switch (slot.kind()) {
        case K::Main: case K::Region: case K::RegionBefore: case K::Before: case K::Hover: case K::HdrHistogram:
            return true;
        default:
            return false;
    }
}

bool runs_in_background(const Slot& slot) {
    switch (slot.kind()) {
        case K::Main: case K::Preview: case K::Region: case K::RegionBefore: case K::Before: case K::Hover:
        case K::Compare: case K::CompareRegion: case K::Second:
            return false;
        default:
            return true;
    }
}

// Narrower than the slots that run in the background: a slide, for one, is lowered but not marked
// here.
bool is_background(const Slot& slot) {
    return slot.kind() == K::Thumb || slot.kind() == K::ThumbQuick || slot.kind() == K::Prefetch;
}

}  // namespace zorva::ui::render
