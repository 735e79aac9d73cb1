// libFuzzer entry: probe and decode_with (full and metadata-only) on any bytes. Nothing may
// crash, and a metadata-only decode that succeeds must describe the same image as a full one.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/raw/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)zorva::raw::probe(bytes);
    // A modest allowance keeps each run's memory small; the limit itself is under test too.
    constexpr std::uint64_t allowance = std::uint64_t{64} << 20;
    const auto meta = zorva::raw::decode_with(bytes, true, allowance);
    const auto full = zorva::raw::decode_with(bytes, false, allowance);
    if (meta && full && (meta->width != full->width || meta->height != full->height || meta->cfa != full->cfa))
        __builtin_trap();
    return 0;
}
