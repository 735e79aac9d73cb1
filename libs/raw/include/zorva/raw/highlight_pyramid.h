// Push-pull pyramid: a sparse grid of weighted samples is averaged down to one cell (pull), then
// filled back from coarse to fine (push), so that every cell gets a smooth, weight-aware
// interpolation of the samples around it.
//
// A cell holds N floats, the last being its weight. While a pyramid is built and pulled the
// values are premultiplied by the weight; after push they are plain values and the weight keeps
// its pulled value. Level 0 is the finest; each next level has half the size, rounded up, down
// to 1 x 1.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace zorva::raw::highlight {

template <std::size_t N>
struct Level {
    std::vector<std::array<float, N>> data;  // width * height cells, row-major
    std::size_t width = 0;
    std::size_t height = 0;
};

// A borrowed predicate on level-0 cells (column, row); may be called from several threads.
class CellGuard {
public:
    CellGuard() = default;
    template <class F>
        requires(!std::same_as<std::remove_cvref_t<F>, CellGuard>)
    CellGuard(const F& f) noexcept  // NOLINT: converts from any predicate
        : object_(&f), call_([](const void* o, std::size_t x, std::size_t y) {
              return static_cast<bool>((*static_cast<const F*>(o))(x, y));
          }) {}
    explicit operator bool() const noexcept { return call_ != nullptr; }
    bool operator()(std::size_t x, std::size_t y) const { return call_(object_, x, y); }

private:
    const void* object_ = nullptr;
    bool (*call_)(const void*, std::size_t, std::size_t) = nullptr;
};

// The next coarser level: each cell the mean of its existing children (width >= 1).
template <std::size_t N>
Level<N> pull(const Level<N>& level);

// Appends pull() of the last level until it is 1 x 1.
template <std::size_t N>
void build(std::vector<Level<N>>& pyramid);

// Fills the pyramid in place, coarsest first. At the coarsest level a weighted cell is divided
// by its weight and an empty one becomes `fallback`; each finer cell blends in the coarser
// estimate with weight 0.01. With a guard, level-0 cells it rejects keep their premultiplied values.
void push(std::span<Level<3>> pyramid, const std::array<float, 3>& fallback, CellGuard guard = {});
void push(std::span<Level<4>> pyramid, const std::array<float, 4>& fallback);

// Bilinear lookup at cell (x, y) of a grid `scale` times finer, clamped to the edges; a cell
// outside the data reads as zeros.
template <std::size_t N>
std::array<float, N> sample(const Level<N>& level, std::size_t x, std::size_t y, float scale);

}  // namespace zorva::raw::highlight
