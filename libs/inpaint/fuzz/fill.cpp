// libFuzzer target over `complete_with` and `membrane_fill`: sizes, channel counts, holes,
// pixel values (any bit pattern), parameters and the call at which a cancel predicate answers
// true all come from the input. Sizes sometimes disagree with the buffers, or overflow, and
// must be refused before anything is allocated from them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "zorva/inpaint/membrane.h"
#include "zorva/inpaint/patchmatch.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | byte();
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::inpaint;
    Reader in{data, size};
    const std::uint8_t shape = in.byte();
    std::size_t width = 1 + in.byte() % 96;
    std::size_t height = 1 + in.byte() % 96;
    std::size_t channels = in.byte() % 5;
    patchmatch::Params params;
    params.patch_radius = in.byte() % 6;
    params.coarse_iterations = in.byte() % 5;
    params.min_iterations = in.byte() % 3;
    params.passes = in.byte() % 3;
    params.max_full_extent = in.byte();
    params.seed = in.u64();
    const std::size_t cancel_at = in.byte() % 64;  // 0: never

    std::vector<std::uint8_t> hole(width * height);
    for (std::size_t i = 0; i < hole.size(); i += 8) {
        const std::uint8_t bits = in.byte();
        for (std::size_t k = 0; k < 8 && i + k < hole.size(); ++k) hole[i + k] = (bits >> k) & 1;
    }
    std::vector<float> pixels(width * height * channels);
    for (float& v : pixels) {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits = bits << 8 | in.byte();
        std::memcpy(&v, &bits, sizeof v);
    }
    // Now and then the sizes do not describe the buffers.
    switch (shape % 8) {
        case 1: width += 1; break;
        case 2: channels += 1; break;
        case 3: width = std::numeric_limits<std::size_t>::max() / (1 + shape); break;
        case 4: height = std::size_t{1} << 62; width = 4; break;
        case 5: params.patch_radius = std::numeric_limits<std::uint64_t>::max(); break;
        default: break;
    }

    (void)membrane::membrane_fill(width, height, channels, pixels, hole);
    std::atomic<std::size_t> calls{0};
    const patchmatch::CancelFn cancel = [&] { return cancel_at != 0 && calls.fetch_add(1) + 1 >= cancel_at; };
    const auto out = patchmatch::complete_with(width, height, channels, pixels, hole, params, cancel);
    if (out.status == patchmatch::Status::Completed && out.pixels.size() != pixels.size()) __builtin_trap();
    if (out.status != patchmatch::Status::Completed && !out.pixels.empty()) __builtin_trap();
    return 0;
}
