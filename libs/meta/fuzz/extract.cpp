// libFuzzer entry: whole-file metadata extraction and the CR3 readers on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/meta/cr3.h"
#include "zorva/meta/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    (void)zorva::meta::extract(bytes);
    if (auto cr3 = zorva::meta::cr3::parse_cr3(bytes)) {
        (void)cr3->timed_exif(bytes);
        for (const auto& t : cr3->tracks) {
            (void)t.compression(bytes);
            (void)t.image_area(bytes);
        }
    }
    return 0;
}
