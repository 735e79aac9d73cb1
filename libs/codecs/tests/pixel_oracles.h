// Reading what the oracle programs write (PNM and PAM from djpeg, dwebp and ImageMagick,
// raw sample dumps) and comparing decoded images with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools.h"
#include "zorva/codecs/decoded.h"

namespace zorva::codecs::test {

struct Pixels {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t channels = 0;
    std::size_t maxval = 255;
    std::vector<std::uint16_t> samples;  // interleaved
};

// Binary PGM (P5), PPM (P6) or PAM (P7).
inline Pixels read_pnm(const Bytes& b) {
    Pixels p;
    std::size_t i = 0;
    const auto token = [&] {
        std::string t;
        while (i < b.size()) {
            if (b[i] == '#') {
                while (i < b.size() && b[i] != '\n') ++i;
            } else if (std::isspace(b[i])) {
                if (!t.empty()) break;
            } else {
                t.push_back(static_cast<char>(b[i]));
            }
            ++i;
        }
        return t;
    };
    const std::string magic = token();
    if (magic == "P5" || magic == "P6") {
        p.channels = magic == "P5" ? 1 : 3;
        p.width = std::stoul(token());
        p.height = std::stoul(token());
        p.maxval = std::stoul(token());
    } else if (magic == "P7") {
        for (std::string t = token(); t != "ENDHDR" && !t.empty(); t = token()) {
            if (t == "WIDTH") p.width = std::stoul(token());
            if (t == "HEIGHT") p.height = std::stoul(token());
            if (t == "DEPTH") p.channels = std::stoul(token());
            if (t == "MAXVAL") p.maxval = std::stoul(token());
            if (t == "TUPLTYPE") token();
        }
    } else {
        ADD_FAILURE() << "not a PNM file";
        return p;
    }
    ++i;  // the single white-space character after the header
    const std::size_t n = p.width * p.height * p.channels;
    const std::size_t bytes_per = p.maxval > 255 ? 2 : 1;
    if (b.size() < i + n * bytes_per) {
        ADD_FAILURE() << "short PNM data";
        return p;
    }
    p.samples.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        p.samples[k] = bytes_per == 1 ? b[i + k] : static_cast<std::uint16_t>((b[i + 2 * k] << 8) | b[i + 2 * k + 1]);
    }
    return p;
}

// Raw interleaved samples as ImageMagick writes them (`-depth 8|16 rgb:|rgba:|gray:`; 16-bit
// little-endian on this machine's ImageMagick unless -endian says otherwise).
inline Pixels read_raw(const Bytes& b, std::size_t width, std::size_t height, std::size_t channels, int depth) {
    Pixels p{width, height, channels, depth == 16 ? 65535u : 255u, {}};
    const std::size_t n = width * height * channels;
    const std::size_t per = depth == 16 ? 2 : 1;
    EXPECT_GE(b.size(), n * per);
    if (b.size() < n * per) return p;
    p.samples.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        p.samples[k] = per == 1 ? b[k] : static_cast<std::uint16_t>((b[2 * k] << 8) | b[2 * k + 1]);
    }
    return p;
}

inline Pixels run_and_read_pnm(const std::string& command, const std::filesystem::path& out) {
    const RunResult r = run(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    return read_pnm(read_file(out));
}

// Largest difference between the 8-bit sRGB rendering of `d` and `ref` (8-bit; grey,
// RGB or RGBA, whose alpha is compared with the alpha plane).
inline int max_srgb8_difference(const Decoded& d, const Pixels& ref) {
    EXPECT_EQ(d.width, ref.width);
    EXPECT_EQ(d.height, ref.height);
    if (d.width != ref.width || d.height != ref.height) return 1000;
    const auto img = d.to_srgb8();
    const auto px = img.pixels();
    int worst = 0;
    for (std::size_t k = 0; k < px.size(); ++k) {
        const std::uint16_t* s = ref.samples.data() + k * ref.channels;
        const bool colour = ref.channels >= 3;
        const int r = s[0], g = colour ? s[1] : s[0], b = colour ? s[2] : s[0];
        worst = std::max({worst, std::abs(px[k].r - r), std::abs(px[k].g - g), std::abs(px[k].b - b)});
        if (ref.channels == 4 || ref.channels == 2) worst = std::max(worst, std::abs(px[k].a - s[ref.channels - 1]));
    }
    return worst;
}

// sRGB-encoded value (0..1) to linear light.
inline double srgb_to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

}  // namespace zorva::codecs::test
