/*
 * Runs the "finish" kernel over the image in horizontal bands, which bounds the pixels one
 * dispatch covers. The bands share one output buffer and one parameter block, in which the Y0 word
 * alone changes from band to band.
 */
#include "zorva/gpu/render/finish.h"

#include <algorithm>

#include "zorva/gpu/passes.h"

namespace zorva::gpu::render {

// Rounds down to whole 16-row workgroups but never below 16: a width of 6000 gives 699 rows, then
// 688. Width 0 counts as 1, which avoids a division by zero.
std::uint32_t band_rows(std::uint32_t w) {
    constexpr std::uint32_t PIXELS = 4'194'304;
    return std::max<std::uint32_t>(16, PIXELS / std::max<std::uint32_t>(w, 1) / 16 * 16);
}

ctx::Buf finish(passes::Cx& cx, const params::FinishBlock& block, const FinishInputs& in, std::uint32_t band_rows) {
    static const std::uint32_t Y0 = params::finish_offset("Y0");
    const std::uint32_t w = block.words[params::finish_offset("W")], h = block.words[params::finish_offset("H")];
    const auto& gpu = cx.gpu();
    ctx::Buf out = cx.zeroed(std::size_t{w} * h);
    const ctx::Buf aux = gpu.upload(std::span<const float>(block.aux));
    const std::uint32_t most = 16 * std::max<std::uint32_t>(1, gpu.limits().workgroups[1]);
    // Zero asks for the full height in one band; either way the device's workgroup limit caps it.
    std::uint32_t rows = band_rows == 0 ? std::min(std::max<std::uint32_t>(h, 1), most) : std::min(band_rows, most);
    rows = std::max<std::uint32_t>(rows, 1);
    auto words = block.words;
    const auto features = params::finish_features(block.words);
    const std::uint32_t gx = std::max<std::uint32_t>(1, (w + 15) / 16);
    for (std::uint32_t y0 = 0; y0 < std::max<std::uint32_t>(h, 1); y0 += rows) {
        words[Y0] = y0;
        // The last band is shorter: 1000 rows in bands of 688 leave 312, which take 20 workgroups.
        const std::uint32_t band = std::min(rows, std::max<std::uint32_t>(h, 1) - y0);
        cx.run("finish", words,
               {in.image, in.log_l, in.base, in.clarity, in.texture, in.dark, in.masks, &aux, &out},
               {gx, std::max<std::uint32_t>(1, (band + 15) / 16), 1}, features);
    }
    return out;
}

}  // namespace zorva::gpu::render
