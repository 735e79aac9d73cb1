// libFuzzer entry for the AV1 packet split and the sample built from it: both agree, the OBUs
// tile the packet in order, and the sample is never larger than the packet.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/codecs/video/obu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::codecs::video;
    const std::span<const std::uint8_t> packet(data, size);
    const auto list = obus(packet);
    const auto sample = to_sample_data(packet);
    if (list.has_value() != sample.has_value()) __builtin_trap();
    if (!list) return 0;
    std::size_t at = 0;
    for (const Obu& o : *list) {
        if (o.start != at || o.end <= o.start || o.end > size) __builtin_trap();
        at = o.end;
    }
    if (at != size || sample->sample.size() > size) __builtin_trap();
    if (sample->sequence_header && av1_config(*sample->sequence_header).size() != sample->sequence_header->size() + 4) {
        __builtin_trap();
    }
    return 0;
}
