// LibRaw behind the makers' decoders: in the helper process for the program, in this process
// only for the helper itself and the comparison of the two.
#include <libraw/libraw.h>

#include "libraw_facts.h"
#include "zorva/raw/libraw_adapter.h"
#include "zorva/raw/rawd.h"

namespace zorva::raw::libraw {

std::string version() { return libraw_version(); }

std::expected<RawImage, RawError> decode(std::span<const std::uint8_t> bytes, bool metadata_only, RawFormat format,
                                         std::uint64_t max_bytes) {
    return rawd::Pool::shared().decode(bytes, metadata_only, format, max_bytes);
}

std::expected<RawImage, RawError> decode_in_process(std::span<const std::uint8_t> bytes, bool metadata_only,
                                                    RawFormat format, std::uint64_t max_bytes) {
    try {
        std::vector<std::uint16_t> samples;
        const SampleSink sink = [&](std::size_t count) {
            samples.resize(count);
            return std::span<std::uint16_t>(samples);
        };
        auto facts = read(bytes, metadata_only, format, max_bytes, sink);
        if (!facts) return std::unexpected(facts.error());
        return map_image(*facts, std::move(samples), metadata_only, format, max_bytes, bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RawError::limit("out of memory"));
    }
}

}  // namespace zorva::raw::libraw
