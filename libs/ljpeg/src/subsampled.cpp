// Frames whose luma is sampled 2x1 or 2x2 against two chroma components (Canon sRAW and
// mRAW, Sony YCbCr tiles).
#include <array>

#include "header.h"
#include "output.h"
#include "zorva/ljpeg/ljpeg.h"

namespace zorva::ljpeg {

namespace {

using detail::BitReader;
using detail::Huffman;

}  // namespace

// Stops after the header checks, so no entropy data is decoded. The third field is the number of
// luma lines per MCU that check_subsampled found.
std::expected<FrameSubsampled, Error> frame_info_subsampled(std::span<const std::uint8_t> bytes) {
    const auto h = detail::parse_header(bytes);
    if (!h) return std::unexpected(h.error());
    const auto v = detail::check_subsampled(*h);
    if (!v) return std::unexpected(v.error());
    return FrameSubsampled{h->width, h->height, *v};
}

// Works MCU by MCU: 2 * v luma samples line by line, then one sample for each chroma plane. With
// `running`, a sample is predicted from the one decoded before it in its component, otherwise from
// its neighbour in the plane. The choice doesn't change how many bits are read, so a wrong one
// yields wrong samples rather than an error.
std::expected<SubsampledImage, Error> decode_subsampled(std::span<const std::uint8_t> bytes,
                                                           std::uint64_t max_samples, bool running) {
    const auto parsed = detail::parse_header(bytes);
    if (!parsed) return std::unexpected(parsed.error());
    const detail::Header& h = *parsed;
    const auto vr = detail::check_subsampled(h);
    if (!vr) return std::unexpected(vr.error());
    const std::uint32_t v = *vr;
    std::array<const Huffman*, 3> tables{};
    for (std::size_t c = 0; c < 3; ++c) {
        // The pointers refer into `parsed`, which has to outlive the decoding loop.
        const auto& t = h.tables[h.scan_tables[c]];
        if (!t) return detail::corrupt("missing Huffman table");
        tables[c] = &*t;
    }
    // Widened before multiplying, so the product can't wrap at 32 bits. A 6x4 frame with v = 2 has
    // 24 luma samples and 24 / 4 = 6 per chroma plane, 36 in total, and is checked before the
    // planes are allocated.
    const std::uint64_t luma = std::uint64_t{h.width} * h.height;
    const std::uint64_t chroma = luma / (2 * v);
    const std::uint64_t total = luma + 2 * chroma;
    if (auto ok = detail::check_size(h, bytes.size(), total, max_samples); !ok) return std::unexpected(ok.error());

    SubsampledImage img;
    img.width = h.width;
    img.height = h.height;
    img.v = v;
    img.planes[0] = detail::zeroed_samples(luma);
    img.planes[1].assign(chroma, 0);
    img.planes[2].assign(chroma, 0);
    const std::size_t lw = h.width, cw = h.width / 2;
    const std::int32_t init = 1 << (h.precision - h.point_transform - 1);
    std::array<std::int32_t, 3> last{init, init, init}, row_first{init, init, init};
    BitReader br(bytes, h.data_start);
    bool bad_code = false, bad_category = false;

    // One sample of component c at (col, line) of its plane, with `pred` its prediction.
    const auto sample = [&](int c, std::int32_t pred) -> std::uint16_t {
        // A code has at most 16 bits and its difference at most 15 more, so one refill covers the
        // sample.
        br.ensure(32);
        const int n = tables[static_cast<std::size_t>(c)]->decode(br);
        std::int32_t d = 0;
        // Bad codes are flagged here and reported after the MCU row. Until then the sample takes
        // its bare prediction, and write positions don't depend on decoded values.
        if (n < 0) bad_code = true;
        else if (n > 16) bad_category = true;
        else if (n == 16) d = 32768;
        else if (n > 0) d = detail::extend(br.get(n), n);
        return static_cast<std::uint16_t>(pred + d);
    };
    // Plane-scheme prediction at (x, y) of a plane of width w.
    const auto plane_pred = [&](const std::vector<std::uint16_t>& p, std::size_t w, std::size_t x, std::size_t y,
                                std::size_t up) -> std::int32_t {
        if (x > 0) return p[y * w + x - 1];
        if (y == 0) return init;
        // Can't go below row 0: the first line of a later MCU row has y >= v. With v = 2, y = 2
        // looks at row 0 and y = 3 at row 2.
        return p[(y - up) * w];
    };

    const std::size_t mcu_rows = h.height / v, mcu_cols = lw / 2;
    for (std::size_t my = 0; my < mcu_rows; ++my) {
        for (std::size_t mx = 0; mx < mcu_cols; ++mx) {
            for (std::uint32_t line = 0; line < v; ++line) {
                const std::size_t y = my * v + line;
                for (std::size_t k = 0; k < 2; ++k) {
                    const std::size_t x = 2 * mx + k;
                    std::int32_t pred;
                    if (running) {
                        pred = (mx == 0 && line == 0 && k == 0) ? row_first[0] : last[0];
                    } else {
                        // Column 0 on the first line of an MCU row looks V lines up.
                        pred = plane_pred(img.planes[0], lw, x, y, line == 0 ? v : 1);
                    }
                    const std::uint16_t s = sample(0, pred);
                    img.planes[0][y * lw + x] = s;
                    last[0] = s;
                    // Replaced after its use as a prediction, so the next MCU row starts from this
                    // row's first sample.
                    if (running && mx == 0 && line == 0 && k == 0) row_first[0] = s;
                }
            }
            for (int c = 1; c <= 2; ++c) {
                std::int32_t pred;
                if (running) pred = mx == 0 ? row_first[static_cast<std::size_t>(c)] : last[static_cast<std::size_t>(c)];
                else pred = plane_pred(img.planes[static_cast<std::size_t>(c)], cw, mx, my, 1);
                const std::uint16_t s = sample(c, pred);
                img.planes[static_cast<std::size_t>(c)][my * cw + mx] = s;
                last[static_cast<std::size_t>(c)] = s;
                if (running && mx == 0) row_first[static_cast<std::size_t>(c)] = s;
            }
        }
        if (bad_code) return detail::corrupt("invalid Huffman code");
        if (bad_category) return detail::corrupt("invalid difference category");
        if (br.fill() > static_cast<std::uint64_t>(br.bits())) return detail::corrupt("entropy data exhausted");
    }
    // Has to wait until the planes are complete, because predictions use the unshifted values.
    if (h.point_transform)
        for (auto& plane : img.planes)
            for (std::uint16_t& s : plane) s = static_cast<std::uint16_t>(s << h.point_transform);
    return img;
}

}  // namespace zorva::ljpeg
