#include "zorva/meta/extract.h"

#include "zorva/meta/container.h"
#include "zorva/meta/exif.h"
#include "zorva/meta/iptc.h"
#include "zorva/meta/xmp.h"

namespace zorva::meta {

Metadata extract(std::span<const std::uint8_t> file) {
    const container::InPlace found = container::embedded_in_place(file);
    const container::Embedded& blocks = found.blocks;
    Metadata md = found.file_is_exif ? exif::read_exif(file)
                  : blocks.exif      ? exif::read_exif(*blocks.exif)
                                     : Metadata{};
    if (blocks.iptc) md.fill_missing(iptc::parse_iptc(*blocks.iptc));
    if (blocks.xmp) {
        if (auto x = xmp::parse_xmp(*blocks.xmp)) {
            md.overlay_user_fields(x->meta);
            md.fill_missing(x->meta);
        }
    }
    return md;
}

}  // namespace zorva::meta
