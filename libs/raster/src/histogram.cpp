/*
 * Counts how often each of 256 levels occurs in the red, green, blue and luma of a picture, and
 * writes the counts as JSON. The two 8-bit entry points differ only in how a row is fetched and
 * share one parallel sampler, while HDR pixels are walked in a single loop and placed by hdr_bin.
 * Large pictures are sampled at a regular step, so total holds the number of pixels counted, not
 * the picture's size. The clipping shares are fractions of that total.
 */
#include "zorva/raster/histogram.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "zorva/base/parallel.h"

namespace zorva::raster {

Histogram Histogram::empty(std::optional<HdrBins> hdr) {
    Histogram h;
    h.hdr = hdr;
    return h;
}

namespace {

// The histogram of a w x ht picture whose row y is row_of(y, buffer), a buffer of `buffered`
// pixels (none when the rows are held elsewhere).
template <class RowOf>
Histogram sampled_rows(std::size_t w, std::size_t ht, std::size_t buffered, const RowOf& row_of) {
    using Bins = Histogram::Bins;
    Histogram h;
    if (w == 0 || ht == 0) return h;
    const double n = static_cast<double>(w) * static_cast<double>(ht);
    // The step applies both across and down, so the count falls by its square. For 4000 x 3000,
    // sqrt(12) rounds up to 4, giving 1000 x 750 samples.
    const double step_d = std::ceil(std::sqrt(n / 1000000.0));
    const std::size_t step = step_d < 1.0 ? 1 : static_cast<std::size_t>(step_d);

    // Bands of sampled rows counted in parallel, each into bins of its own. Within a band
    // neighbouring pixels go to two sets of bins, so that runs of one colour do not wait on
    // the same counters.
    const std::size_t rows = (ht + step - 1) / step;
    constexpr std::size_t BAND = 16;
    using Sets = std::array<Bins, 8>;  // r, g, b, luma twice
    std::vector<Sets> bands((rows + BAND - 1) / BAND);
    base::par_chunks(rows, BAND, [&](std::size_t first, std::size_t last) {
        // The index is right only if chunks start at multiples of BAND; each band then writes to
        // its own slot and needs no lock.
        Sets& s = bands[first / BAND];
        s = {};
        std::vector<Rgba8> buffer(buffered);
        for (std::size_t k = first; k < last; ++k) {
            const Rgba8* row = row_of(k * step, std::span<Rgba8>(buffer));
            std::size_t x = 0;
            // Takes samples in pairs. With w = 5 and step 1 the pairs start at 0 and 2, leaving x
            // = 4 for the single sample below.
            for (; x + step < w; x += 2 * step) {
                const Rgba8 p = row[x];
                const Rgba8 q = row[x + step];
                ++s[0][p.r];
                ++s[1][p.g];
                ++s[2][p.b];
                // The weights add up to 256, so white gives 255 after the shift and the index
                // stays in range.
                ++s[3][(54u * p.r + 183u * p.g + 19u * p.b) >> 8];
                ++s[4][q.r];
                ++s[5][q.g];
                ++s[6][q.b];
                ++s[7][(54u * q.r + 183u * q.g + 19u * q.b) >> 8];
            }
            if (x < w) {
                const Rgba8 p = row[x];
                ++s[0][p.r];
                ++s[1][p.g];
                ++s[2][p.b];
                ++s[3][(54u * p.r + 183u * p.g + 19u * p.b) >> 8];
            }
        }
    });
    Bins* out[4] = {&h.r, &h.g, &h.b, &h.luma};
    for (const Sets& s : bands)
        for (std::size_t c = 0; c < 4; ++c)
            for (std::size_t i = 0; i < 256; ++i) (*out[c])[i] += s[c][i] + s[c + 4][i];
    // Both divisions round up, matching the loops, so each channel's bins add up to total.
    h.total = static_cast<std::uint32_t>(rows * ((w + step - 1) / step));
    return h;
}

}  // namespace

Histogram Histogram::of_srgb8(const Image<Rgba8>& img) {
    const Rgba8* px = img.pixels().data();
    const std::size_t w = img.width();
    return sampled_rows(w, img.height(), 0, [&](std::size_t y, std::span<Rgba8>) { return px + y * w; });
}

// The callback may be called from several threads at once, and only for sampled rows. It can fill
// the width-pixel buffer it is given or return a pointer to a row stored elsewhere.
Histogram Histogram::of_srgb8_rows(std::size_t width, std::size_t height,
                                   const std::function<const Rgba8*(std::size_t, std::span<Rgba8>)>& row) {
    return sampled_rows(width, height, width, row);
}

std::size_t hdr_bin(float v, float d) noexcept {
    // Written as a negated test so that NaN lands in bin 0 along with zero and negatives.
    if (!(v > 0.0f)) return 0;
    if (v <= 1.0f) {
        float e;
        if (v <= 0.0031308f) {
            e = 12.92f * v;
        } else {
            const float p = std::pow(v, 0.41666666f);
            e = 1.055f * p - 0.055f;
        }
        const float q = e * 127.0f + 0.5f;
        const auto bin = q > 0.0f ? static_cast<std::size_t>(q) : 0;
        return bin < 127 ? bin : 127;
    }
    // Values above 1 are spread by logarithm over bins 128 to 255. With d = 4, v = 4 gives t = 0.5
    // and bin 192; infinity is clamped to 255.
    float t = std::log2(v) / d;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const auto bin = 128 + static_cast<std::size_t>(t * 127.0f + 0.5f);
    return bin < 255 ? bin : 255;
}

Histogram Histogram::of_hdr(std::span<const Rgb> pixels, float stops) {
    Histogram h;
    h.hdr = HdrBins{128, stops};
    const std::size_t n = pixels.size();
    const std::size_t step = std::max<std::size_t>(n / 1000000, 1);
    // Keeps the divisor in hdr_bin finite and above zero. The hdr field still holds the stops as
    // passed in.
    const float d = std::isfinite(stops) ? std::max(stops, 0.001f) : 0.001f;
    for (std::size_t i = 0; i < n; i += step) {
        const Rgb p = pixels[i];
        ++h.r[hdr_bin(p.r, d)];
        ++h.g[hdr_bin(p.g, d)];
        ++h.b[hdr_bin(p.b, d)];
        const float y = (0.2126f * p.r + 0.7152f * p.g) + 0.0722f * p.b;
        ++h.luma[hdr_bin(y, d)];
        ++h.total;
    }
    return h;
}

std::pair<float, float> Histogram::clipping() const noexcept {
    if (total == 0) return {0.0f, 0.0f};
    const float t = static_cast<float>(total);
    // Takes the worst channel instead of a sum, so a pixel clipped in all three is not counted
    // three times. End bins of 10, 30 and 20 in a total of 100 give 0.3.
    const auto lo = std::max({r[0], g[0], b[0]});
    const auto hi = std::max({r[255], g[255], b[255]});
    return {static_cast<float>(lo) / t, static_cast<float>(hi) / t};
}

namespace {

void put_bins(std::string& out, const char* key, const Histogram::Bins& bins) {
    out += '"';
    out += key;
    out += "\":[";
    for (std::size_t i = 0; i < bins.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(bins[i]);
    }
    out += ']';
}

void put_float(std::string& out, float v) {
    // JSON has no literal for NaN or infinity.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string text(buf, res.ptr);
    // Keeps whole numbers recognisable as floats: 4 is written as 4.0.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    out += text;
}

}  // namespace

// Keys come out in alphabetical order, and hdr is left out entirely when the histogram has no HDR
// scale.
std::string Histogram::to_json() const {
    std::string out;
    out.reserve(4 * 256 * 4 + 64);
    out += '{';
    put_bins(out, "b", b);
    out += ',';
    put_bins(out, "g", g);
    out += ',';
    if (hdr) {
        out += "\"hdr\":{\"from\":" + std::to_string(hdr->from) + ",\"stops\":";
        put_float(out, hdr->stops);
        out += "},";
    }
    put_bins(out, "luma", luma);
    out += ',';
    put_bins(out, "r", r);
    out += ",\"total\":" + std::to_string(total) + '}';
    return out;
}

}  // namespace zorva::raster
