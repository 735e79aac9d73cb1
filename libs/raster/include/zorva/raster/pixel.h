// The pixel types of Image.
//
// Plain aggregates with trivial default construction: `Rgb{}` is zero, `Rgb p;` is
// uninitialised (so that result buffers need not be zero-filled before their rows are written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zorva::raster {

// Linear RGB, normally scene-linear Rec. 2020.
struct Rgb {
    float r, g, b;
    friend constexpr Rgb operator+(Rgb a, Rgb o) noexcept { return {a.r + o.r, a.g + o.g, a.b + o.b}; }
    friend constexpr Rgb operator-(Rgb a, Rgb o) noexcept { return {a.r - o.r, a.g - o.g, a.b - o.b}; }
    friend constexpr Rgb operator*(Rgb a, float s) noexcept { return {a.r * s, a.g * s, a.b * s}; }
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// Floating-point RGBA for composition (not premultiplied).
struct Rgba {
    float r, g, b, a;
    friend constexpr Rgba operator+(Rgba x, Rgba o) noexcept { return {x.r + o.r, x.g + o.g, x.b + o.b, x.a + o.a}; }
    friend constexpr Rgba operator-(Rgba x, Rgba o) noexcept { return {x.r - o.r, x.g - o.g, x.b - o.b, x.a - o.a}; }
    friend constexpr Rgba operator*(Rgba x, float s) noexcept { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// sRGB-encoded bytes R, G, B, A in that byte order.
struct Rgba8 {
    std::uint8_t r, g, b, a;
    friend constexpr bool operator==(const Rgba8&, const Rgba8&) = default;
};

// 16-bit RGB output of the finish stage.
struct Rgb16 {
    std::uint16_t r, g, b;
    friend constexpr bool operator==(const Rgb16&, const Rgb16&) = default;
};

static_assert(std::is_trivially_default_constructible_v<Rgb> && std::is_trivially_default_constructible_v<Rgba> &&
              std::is_trivially_default_constructible_v<Rgba8> && std::is_trivially_default_constructible_v<Rgb16>);
static_assert(sizeof(Rgb) == 12 && std::is_standard_layout_v<Rgb> && std::is_trivially_copyable_v<Rgb>);
static_assert(sizeof(Rgba) == 16 && std::is_standard_layout_v<Rgba> && std::is_trivially_copyable_v<Rgba>);
static_assert(sizeof(Rgba8) == 4 && std::is_trivially_copyable_v<Rgba8>);
static_assert(sizeof(Rgb16) == 6 && std::is_trivially_copyable_v<Rgb16>);

// Pixel types made of N packed 32-bit float channels, which resampling and blurs filter
// channel by channel.
template <class P> struct float_channels : std::integral_constant<std::size_t, 0> {};
template <> struct float_channels<float> : std::integral_constant<std::size_t, 1> {};
template <> struct float_channels<Rgb> : std::integral_constant<std::size_t, 3> {};
template <> struct float_channels<Rgba> : std::integral_constant<std::size_t, 4> {};

template <class P>
concept FloatPixel = float_channels<P>::value > 0;

}  // namespace zorva::raster
