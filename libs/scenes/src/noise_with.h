#pragma once
// The painters' own forms of the noise and of what is drawn from it: each takes the memo of
// lattice gradients of the thread painting (none: every gradient computed afresh). The same
// values as the public forms, which take none.

#include <cstdint>

#include "zorva/scenes/render.h"

namespace zorva::scenes {

class Memo;

namespace noise {
float noise(Memo* memo, std::uint32_t seed, float x, float y) noexcept;
float fbm(Memo* memo, std::uint32_t seed, float x, float y, int octaves) noexcept;
float ridged(Memo* memo, std::uint32_t seed, float x, float y, int octaves) noexcept;
}  // namespace noise

float ridge_shape(Memo* memo, const Ridge& r, float u, bool fine) noexcept;
float ridge_top(Memo* memo, const Ridge& r, float horizon, float x) noexcept;

namespace paint {
void sky(Memo* memo, Rgb& out, std::uint32_t seed, const Sky& s, float x, float y) noexcept;
void terrain(Memo* memo, Rgb& out, const Ridge& r, const Rgb& light, const Rgb& fog, float x, float y, float top,
             float sun_x) noexcept;
void alpine(Memo* memo, Rgb& out, const PaintCtx& ctx, bool blue_hour, float x, float y) noexcept;
Rgb sample(Memo* memo, SceneKind kind, const PaintCtx& ctx, float px, float py) noexcept;
}  // namespace paint

}  // namespace zorva::scenes
