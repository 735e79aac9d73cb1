// libFuzzer over the weights file's header: the JSON reader and every entry's checks, with
// the file length taken from the input's first bytes so that the bounds test is reached.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zorva/segment/weights.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t file_length = 0;
    const std::size_t lead = size < 2 ? size : 2;
    for (std::size_t i = 0; i < lead; ++i) file_length = file_length << 8 | data[i];
    const std::string_view header(reinterpret_cast<const char*>(data) + lead, size - lead);
    (void)zorva::segment::weights::parse_header(header, "fuzz", header.size() + 8 + file_length);
    return 0;
}
