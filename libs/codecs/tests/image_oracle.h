// Comparing our decoded pixels with another program's decode of the same file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tools.h"
#include "zorva/codecs/decoded.h"

namespace zorva::codecs::test {

// ImageMagick's decode of `file` (a frame or layer may be picked with "[0]") as 8-bit
// RGBA, top row first; empty when convert fails (the failure is recorded).
inline Bytes magick_rgba8(const TempDir& dir, const std::string& file) {
    const auto out = dir / "magick.rgba";
    const auto r = run("convert " + shell_quote(file) + " -depth 8 rgba:" + shell_quote(out));
    EXPECT_EQ(r.status, 0) << r.output;
    return read_file(out);
}

// Our decode as 8-bit sRGB with alpha, as bytes.
inline Bytes srgb8_bytes(const Decoded& d) {
    const auto img = d.to_srgb8();
    Bytes out;
    out.reserve(img.width() * img.height() * 4);
    for (const auto& p : img.pixels()) out.insert(out.end(), {p.r, p.g, p.b, p.a});
    return out;
}

struct Diff {
    int max = 0;
    double mean = 0;
};

// Per-sample differences; with `ignore_alpha` every fourth sample is skipped.
inline Diff diff(const Bytes& a, const Bytes& b, bool ignore_alpha = false) {
    Diff d;
    if (a.size() != b.size() || a.empty()) return Diff{256, 256};
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ignore_alpha && i % 4 == 3) continue;
        const int e = std::abs(int(a[i]) - int(b[i]));
        d.max = std::max(d.max, e);
        sum += e;
        ++n;
    }
    d.mean = sum / double(n);
    return d;
}

// A test pattern: gradients in every channel, so that swapped or shifted channels show.
inline std::string gradient_source(const TempDir& dir, int w, int h, bool alpha) {
    const auto p = (dir / "source.png").string();
    std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                      " gradient:red-blue \\( -size " + std::to_string(h) + "x" + std::to_string(w) +
                      " gradient:black-lime -rotate 90 \\) -compose plus -composite";
    if (alpha) cmd += " \\( -size " + std::to_string(w) + "x" + std::to_string(h) +
                      " gradient:white-gray20 \\) -alpha off -compose copy_opacity -composite";
    const auto r = run(cmd + " " + shell_quote(p));
    EXPECT_EQ(r.status, 0) << r.output;
    return p;
}

}  // namespace zorva::codecs::test
