// libFuzzer entry: Tiff::parse and everything a decoder then asks of the tree.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/tiff/image.h"
#include "zorva/tiff/makernote.h"
#include "zorva/tiff/tiff.h"

// Parses the input as a TIFF, then reads tags, chunks and maker notes from each IFD, discarding
// results because only crashes count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto tiff = zorva::tiff::Tiff::parse(bytes);
    // Rejected input gives 0, not -1, so libFuzzer may still keep it in the corpus.
    if (!tiff) return 0;
    (void)tiff->find(271);
    for (const zorva::tiff::Ifd* ifd : tiff->all_ifds()) {
        (void)ifd->string(272);
        (void)ifd->f64s(33434);
        if (const auto info = ifd->image()) {
            for (const auto& c : info->chunks(size)) (void)zorva::tiff::chunk_bytes(bytes, c);
        }
        // The entry's offset is a file position, so the whole input is passed.
        if (const auto* e = ifd->get(37500))
            (void)zorva::tiff::parse_makernote(bytes, e->offset, e->count(), tiff->order);
    }
    return 0;
}
