#include "zorva/meta/extract.h"

#include "zorva/meta/container.h"
#include "zorva/meta/exif.h"
#include "zorva/meta/iptc.h"

namespace zorva::meta {

Metadata extract(std::span<const std::uint8_t> file) {
    container::Embedded blocks = container::embedded(file);
    Metadata md = blocks.exif ? exif::read_exif(*blocks.exif) : Metadata{};
    if (blocks.iptc) md.fill_missing(iptc::parse_iptc(*blocks.iptc));
    // The XMP packet (blocks.xmp) overlays the user fields and fills the rest once an XMP
    // reader is part of the library.
    return md;
}

}  // namespace zorva::meta
