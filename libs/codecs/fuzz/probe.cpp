// libFuzzer entry: everything that reads untrusted bytes before a decoder runs.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/codecs/exif.h"
#include "zorva/codecs/icc.h"
#include "zorva/codecs/sniff.h"

// Runs one input through each header and metadata reader in turn and discards the results, so only
// a crash, hang or sanitizer report can signal a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)zorva::codecs::sniff::sniff(bytes);
    (void)zorva::codecs::sniff::tiff_is_raw(bytes);
    // An 11-byte input skips this call, while the other readers also get shorter and empty ones.
    if (size >= 12) (void)zorva::codecs::sniff::sniff_bmff(bytes);
    (void)zorva::codecs::exif::summarize(bytes);
    // Curves are evaluated only for a profile that parsed; a rejected one ends the run normally.
    if (const auto info = zorva::codecs::icc::parse(bytes)) {
        for (const auto& c : info->kind.curves) (void)c.to_linear(0.5f);
        (void)info->kind.curve.lut8();
    }
    return 0;
}
