// libFuzzer over the face-model description reader: whatever it accepts writes back as text
// that reads as the same description.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zorva/faces/manifest/manifest.h"
#include "zorva/json/write.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::faces;
    const auto m = manifest::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!m) return 0;
    const auto again = manifest::parse(zorva::json::to_pretty_text(*m));
    if (!again || !(*again == *m)) std::abort();
    return 0;
}
