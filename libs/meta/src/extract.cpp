#include "zorva/meta/extract.h"

#include <functional>

#include "zorva/meta/container.h"
#include "zorva/meta/exif.h"
#include "zorva/meta/iptc.h"
#include "zorva/meta/xmp.h"

namespace zorva::meta {

namespace {

// EXIF's DateTime states its zone only through its offset tag, and the same wall-clock time
// in xmp:CreateDate often carries one. (A DateTimeOriginal keeps the zone EXIF gives it.)
void zone_from_xmp(Metadata& md, const xmp::PropertyMap& props, const std::function<bool()>& from_date_time) {
    if (!md.date_taken || md.date_taken->offset_minutes) return;
    const auto created = props.find("xmp:CreateDate");
    if (created == props.end() || created->second.empty()) return;
    const auto d = datetime::DateTime::parse_iso(created->second.front());
    const datetime::DateTime& t = *md.date_taken;
    if (d && d->offset_minutes && d->year == t.year && d->month == t.month && d->day == t.day && d->hour == t.hour &&
        d->minute == t.minute && d->second == t.second && from_date_time()) {
        md.date_taken->offset_minutes = d->offset_minutes;
    }
}

}  // namespace

Metadata extract(std::span<const std::uint8_t> file) {
    const container::InPlace found = container::embedded_in_place(file);
    const container::Embedded& blocks = found.blocks;
    // The EXIF stream where it lies: the file itself, a JPEG's segment, or a copy.
    std::optional<std::span<const std::uint8_t>> exif_stream;
    if (found.file_is_exif) exif_stream = file;
    else if (found.exif_at) exif_stream = found.exif_at;
    else if (blocks.exif) exif_stream = *blocks.exif;
    Metadata md = exif_stream ? exif::read_exif(*exif_stream) : Metadata{};
    if (blocks.iptc) md.fill_missing(iptc::parse_iptc(*blocks.iptc));
    if (blocks.xmp) {
        if (auto x = xmp::parse_xmp_metadata(*blocks.xmp)) {
            zone_from_xmp(md, x->props, [&] { return exif_stream && exif::date_is_date_time(*exif_stream); });
            md.overlay_user_fields(x->meta);
            md.fill_missing(x->meta);
        }
    }
    return md;
}

}  // namespace zorva::meta
