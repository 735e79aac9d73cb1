#pragma once
// What a painting thread remembers between samples of one picture, all of it pure functions
// of their keys, so the pixels are those computed afresh:
// - the noise's lattice gradients by their cell's 24-bit hash: neighbouring samples meet the
//   same cells again, and each gradient costs a sine and a cosine;
// - values along one side of the picture (ridge crests, dune lines and shores by x, the
//   forest's and the flower bed's shading by y), which every row of a column (or every
//   sample of a row) asks for again at the same coordinate.
// A memo belongs to one thread.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zorva/scenes/primitives.h"

namespace zorva::scenes {

struct Gradient {
    float c, s;
};

inline Gradient gradient_of(std::uint32_t bits) noexcept {
    const float angle = 6.2831855f * (static_cast<float>(bits) / 16777216.0f);
    return {std::cos(angle), std::sin(angle)};
}

// The painters' values along one side, one name each.
enum class Line : std::uint32_t {
    RidgeCrest,
    JaggedCrest,
    DuneDepth,
    Headland,
    AuroraBase,
    AuroraMod,
    CanyonRim,
    Shore,
    Foam,
    FogHeight,
    BedHeight,
};

class Memo {
public:
    Memo()
        : slots_(std::make_unique_for_overwrite<Slot[]>(SLOTS)), lines_(std::make_unique_for_overwrite<LineSlot[]>(LINES)) {
        // All bits set: no 24-bit hash matches an empty slot, and no line is named so.
        std::memset(slots_.get(), 0xFF, SLOTS * sizeof(Slot));
        std::memset(lines_.get(), 0xFF, LINES * sizeof(LineSlot));
    }

    Gradient at(std::uint32_t bits) noexcept {
        Slot& slot = slots_[bits & (SLOTS - 1)];
        if (slot.bits != bits) {
            slot.bits = bits;
            slot.g = gradient_of(bits);
        }
        return slot.g;
    }

    // `f()`, the value at `x` of line `line` (its `index`-th, when a scene has several) of
    // the part `seed`, remembered.
    template <class F>
    float along(Line line, std::uint32_t index, std::uint32_t seed, float x, F&& f) noexcept {
        std::uint32_t xb;
        std::memcpy(&xb, &x, sizeof xb);
        const std::uint32_t name = static_cast<std::uint32_t>(line) << 16 | index;
        const std::uint32_t h = cell_mix(seed, static_cast<std::int32_t>(xb), static_cast<std::int32_t>(name));
        LineSlot& slot = lines_[(h ^ (h >> 16)) & (LINES - 1)];
        if (slot.x != xb || slot.seed != seed || slot.line != name) {
            slot.x = xb;
            slot.seed = seed;
            slot.line = name;
            slot.value = f();
        }
        return slot.value;
    }

private:
    static constexpr std::uint32_t SLOTS = 1u << 15;
    static constexpr std::uint32_t LINES = 1u << 14;
    struct Slot {
        std::uint32_t bits;
        Gradient g;
    };
    struct LineSlot {
        std::uint32_t x, seed, line;
        float value;
    };
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<LineSlot[]> lines_;
};

// `f()` remembered in `memo` when there is one.
template <class F>
float along(Memo* memo, Line line, std::uint32_t index, std::uint32_t seed, float x, F&& f) noexcept {
    return memo ? memo->along(line, index, seed, x, f) : f();
}

}  // namespace zorva::scenes
