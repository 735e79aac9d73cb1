// libFuzzer entry for the shared decode at an eighth of the size, checked against libjpeg's own
// reduced decode of the same bytes: whenever ours answers, libjpeg must have read the file
// without an error or a damage report and given the same samples. Ours reads untrusted camera
// previews. Run it with JSIMD_FORCENONE=1: ours follows libjpeg's C code, whose 2 x 2 reduced
// IDCT keeps coefficients its SIMD twin wraps at 16 bits (only outlandish quantisers get there).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "../src/jpeg_eighth.h"
#include "../src/jpeg_shim.h"

namespace {

// libjpeg's samples at an eighth of the size; false on an error or damage.
bool libjpeg_eighth(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    zj_decoder* d = zj_create(bytes.data(), bytes.size());
    if (!d) return false;
    zj_info info{};
    zj_output size{};
    bool ok = zj_read_header(d, &info) == 0 && (info.components == 1 || info.components == 3);
    const int space = info.components == 1 ? ZJ_GREY : ZJ_RGB;
    const unsigned w = (info.width + 7) / 8, h = (info.height + 7) / 8;
    // The fuzzer's headers can claim huge pictures; an eighth of 2^25 samples is enough.
    ok = ok && zj_plan(d, space, w, h, &size) == 0 && std::uint64_t{size.width} * size.height <= (std::uint64_t{1} << 22);
    ok = ok && zj_start(d, space, w, h, 1L << 28, &size) == 0;
    if (ok) {
        const std::size_t stride = std::size_t{size.width} * static_cast<std::size_t>(size.components);
        out.resize(stride * size.height);
        ok = zj_read(d, out.data(), stride) == 0 && zj_damage(d) == ZJ_INTACT;
    }
    zj_destroy(d);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::codecs;
    if (size < 1) return 0;
    // The first byte picks how many pieces the data is cut into (0: by its length).
    const std::size_t pieces = data[0] % 9;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto ours = jpeg::decode_eighth(bytes, pieces);
    if (!ours) return 0;
    std::vector<std::uint8_t> want;
    if (!libjpeg_eighth(bytes, want)) {
        std::fprintf(stderr, "decoded a file libjpeg refuses or reports damaged\n");
        std::abort();
    }
    const auto* got = std::get_if<std::vector<std::uint8_t>>(&ours->buf);
    if (!got || got->size() != want.size()) {
        std::fprintf(stderr, "%zu samples against libjpeg's %zu\n", got ? got->size() : 0, want.size());
        std::abort();
    }
    const auto differs = std::mismatch(got->begin(), got->end(), want.begin());
    if (differs.first != got->end()) {
        std::fprintf(stderr, "%zu x %zu: sample %td is %d, libjpeg's %d\n", std::size_t(ours->width), std::size_t(ours->height),
                     differs.first - got->begin(), *differs.first, *differs.second);
        std::abort();
    }
    return 0;
}
