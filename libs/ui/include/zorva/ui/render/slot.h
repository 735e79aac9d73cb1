#pragma once
// The places a picture of the UI lives in (the loupe's main picture, a photo's thumbnail, a
// compare tile, a slide, ...), as keys of the render bridge's maps.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/slideshow/item.h"

namespace zorva::ui::render {

using catalog::model::PhotoId;

class Slot {
public:
    // In declaration order.
    enum class Kind : std::uint8_t {
        Thumb, ThumbQuick, Main, Region, RegionBefore, Preview, Before, Compare, CompareRegion, Prefetch, Variant,
        Hover, Import, Second, Slide, SlidePreview, HdrHistogram
    };

    static Slot thumb(PhotoId p) { return {Kind::Thumb, p.value}; }
    static Slot thumb_quick(PhotoId p) { return {Kind::ThumbQuick, p.value}; }
    static Slot main() { return {Kind::Main}; }
    static Slot region() { return {Kind::Region}; }
    static Slot region_before() { return {Kind::RegionBefore}; }
    static Slot preview() { return {Kind::Preview}; }
    static Slot before() { return {Kind::Before}; }
    static Slot compare(std::uint8_t tile) { return {Kind::Compare, tile}; }
    static Slot compare_region(std::uint8_t tile) { return {Kind::CompareRegion, tile}; }
    // Never becomes a texture.
    static Slot prefetch(std::uint8_t index) { return {Kind::Prefetch, index}; }
    static Slot variant(std::uint64_t job_key) { return {Kind::Variant, job_key}; }
    static Slot hover() { return {Kind::Hover}; }
    static Slot import(std::uint32_t index) { return {Kind::Import, index}; }
    static Slot second() { return {Kind::Second}; }
    static Slot slide(const engine::slideshow::Item& item);
    static Slot slide_preview() { return {Kind::SlidePreview}; }
    // Never becomes a texture.
    static Slot hdr_histogram() { return {Kind::HdrHistogram}; }

    Kind kind() const noexcept { return kind_; }
    // The payload: the photo id, tile or index, or the variant's job key; 0 for the others.
    std::uint64_t value() const noexcept { return value_; }
    // The photo of a Thumb or ThumbQuick.
    std::optional<PhotoId> thumb_photo() const;
    // The item of a Slide.
    std::optional<engine::slideshow::Item> item() const;

    friend bool operator==(const Slot&, const Slot&) = default;
    friend auto operator<=>(const Slot&, const Slot&) = default;

private:
    Slot(Kind kind, std::uint64_t value = 0, std::uint8_t title = 0) : kind_(kind), title_(title), value_(value) {}

    Kind kind_;
    std::uint8_t title_;  // a Slide's: 0 a photo, 1 the intro, 2 the ending
    std::uint64_t value_;
};

struct SlotHash {
    std::size_t operator()(const Slot& s) const noexcept;
};

// Main, Compare(2), Thumb(PhotoId(17)), Slide(Title(Intro)).
std::string debug_text(const Slot& slot);

// Finished for the screen's colour profile.
bool is_display(const Slot& slot);
// Keeps a stage cache of its own across renders.
bool is_stage(const Slot& slot);
// Rendered with the engine's background mark.
bool is_background(const Slot& slot);
// Its jobs run below the UI thread's priority: thumbnails, imports, prefetches, slides and the
// like. The pictures a view shows large (the loupe's, compare tiles, the second window) keep
// the normal one: on a busy machine the user would otherwise wait behind every other thread.
bool runs_in_background(const Slot& slot);

}  // namespace zorva::ui::render
