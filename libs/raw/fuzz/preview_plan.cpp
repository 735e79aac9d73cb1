// libFuzzer entry: embedded previews, partial-read plans and the makers' structural helpers on
// any bytes. Nothing may crash or read outside the input, and a plan never asks for bytes
// already read or past the end of the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zorva/raw/preview.h"
#include "zorva/raw/sparse.h"
#include "zorva/raw/vendor.h"

namespace {

using namespace zorva::raw;
using Bytes = std::span<const std::uint8_t>;

void previews(Bytes bytes) {
    (void)preview::embedded_preview(bytes);
    (void)preview::embedded_preview_covering(bytes, bytes.empty() ? 1 : bytes[0] * 40u);
    (void)preview::bounded_preview(bytes);
    (void)preview::embedded_preview_from_range(bytes, 0, bytes.size() / 2);
    (void)preview::embedded_preview_color_space(bytes);
    (void)preview::embedded_preview_dynamic_range_optimized(bytes);
    (void)preview::jpeg_frame(bytes);
}

// The photo loader's loop over the input taken as the whole file.
void plans(Bytes bytes) {
    sparse::Ranges read;
    read.insert(0, std::min<std::uint64_t>(bytes.size(), bytes.empty() ? 0 : bytes[bytes.size() / 2] * 64u));
    for (int pass = 0; pass < 8; ++pass) {
        const auto step = sparse::preview_plan(bytes, bytes.size(), read);
        if (!step || std::holds_alternative<sparse::Complete>(*step)) return;
        const auto& plan = std::get<sparse::Ranges>(*step);
        if (plan.empty() || plan.minus(read) != plan || plan.items().back().second > bytes.size()) __builtin_trap();
        for (const auto& [s, e] : plan.items()) read.insert(s, e);
    }
    sparse::Ranges none;
    sparse::Want want(none, bytes.size());
    (void)sparse::walk_tiff(want, 0, bytes, bytes.size(), 0xF000);
}

void helpers(Bytes bytes) {
    (void)vendor::raf::header(bytes);
    (void)vendor::orf::preview(bytes);
    if (const auto t = zorva::tiff::Tiff::parse(bytes)) {
        (void)vendor::raf::raw_ifd(bytes, *t);
        (void)vendor::hasselblad::rgb_preview(*t);
        (void)vendor::erf::raw_ifd(*t, bytes.size());
        (void)vendor::mef::raw_ifd(*t, bytes.size());
        (void)vendor::kodak::raw_ifd(*t, bytes, bytes.size());
        if (!t->ifds.empty()) (void)vendor::kodak::kodak_ifd(bytes, bytes.size(), t->order, t->ifds.front());
    }
    std::vector<std::uint16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    (void)vendor::kodak::measured_black(samples, samples.size(), bytes.empty() ? 0 : bytes[0] % 17);
    (void)vendor::crx::header_ranges(bytes, {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    previews(bytes);
    plans(bytes);
    helpers(bytes);
    return 0;
}
