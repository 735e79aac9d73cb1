#pragma once
// What a painting thread remembers between samples of one picture, all of it pure functions
// of their keys, so the pixels are those computed afresh:
// - the noise's lattice gradients by their cell's 24-bit hash: neighbouring samples meet the
//   same cells again, and each gradient costs a sine and a cosine;
// - the four corner gradients of the cell each noise seed met last: the next sample of a row
//   mostly falls in the same cell, and finding the four again (four hashes and four lookups
//   in the table above, whose loads the noise waits for) cost most of its time;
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

// The corner gradients of one lattice cell: (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1).
struct CellCorners {
    Gradient g00, g10, g01, g11;
};

class Memo {
public:
    Memo()
        : slots_(std::make_unique_for_overwrite<Slot[]>(SLOTS)), lines_(std::make_unique_for_overwrite<LineSlot[]>(LINES)),
          cells_(std::make_unique<CellSlot[]>(CELLS)) {
        // All bits set: no 24-bit hash matches an empty slot, and no line is named so.
        std::memset(slots_.get(), 0xFF, SLOTS * sizeof(Slot));
        std::memset(lines_.get(), 0xFF, LINES * sizeof(LineSlot));
    }

    // The corners of cell (i, j) of the noise of `seed`, from `bits_of(ci, cj)`, the 24-bit
    // hash of a corner.
    template <class BitsOf>
    const CellCorners& corners(std::uint32_t seed, std::int32_t i, std::int32_t j, BitsOf&& bits_of) noexcept {
        CellSlot& slot = cells_[(seed * 0x9E3779B1u) >> (32 - CELL_BITS)];
        if (!slot.filled || slot.seed != seed || slot.i != i || slot.j != j) {
            slot.filled = true;
            slot.seed = seed;
            slot.i = i;
            slot.j = j;
            slot.corners = {at(bits_of(i, j)), at(bits_of(i + 1, j)), at(bits_of(i, j + 1)), at(bits_of(i + 1, j + 1))};
        }
        return slot.corners;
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
    static constexpr std::uint32_t CELL_BITS = 8;
    static constexpr std::uint32_t CELLS = 1u << CELL_BITS;
    struct Slot {
        std::uint32_t bits;
        Gradient g;
    };
    struct LineSlot {
        std::uint32_t x, seed, line;
        float value;
    };
    struct CellSlot {
        bool filled = false;
        std::uint32_t seed = 0;
        std::int32_t i = 0, j = 0;
        CellCorners corners{};
    };
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<LineSlot[]> lines_;
    std::unique_ptr<CellSlot[]> cells_;
};

// `f()` remembered in `memo` when there is one.
template <class F>
float along(Memo* memo, Line line, std::uint32_t index, std::uint32_t seed, float x, F&& f) noexcept {
    return memo ? memo->along(line, index, seed, x, f) : f();
}

}  // namespace zorva::scenes
