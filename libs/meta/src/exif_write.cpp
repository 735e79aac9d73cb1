/*
 * Turns a Metadata record, with or without a description of the stored picture, into a
 * little-endian TIFF stream of EXIF tags. Both write_exif overloads build the same tree in
 * exif_ifd0, with the EXIF and GPS directories hung on the first one as children, and hand it to
 * TiffWriter, which lays out the bytes. Absent fields and empty text leave no tag, so a reader can
 * tell unknown from zero. No state outlives a call.
 */
#include "zorva/meta/exif_write.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "zorva/tiff/writer.h"

namespace zorva::meta::exif {

namespace {

using tiff::Value;

void set_text(tiff::IfdBuilder& ifd, std::uint16_t tag, const std::optional<std::string>& text) {
    if (text && !text->empty()) ifd.set(tag, Value::Ascii{*text});
}

// "2023:07:14 09:30:05": no fraction, no zone.
std::string date_text(const datetime::DateTime& d) {
    // A four-digit year gives 19 characters, well within the buffer; zero padding keeps each part
    // at the fixed width EXIF dates need.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u:%02u:%02u %02u:%02u:%02u", unsigned{d.year}, unsigned{d.month},
                  unsigned{d.day}, unsigned{d.hour}, unsigned{d.minute}, unsigned{d.second});
    return buf;
}

// Absent, zero, negative and non-finite figures are all refused, so set_rational leaves their tag
// out.
bool positive(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0; }

void set_rational(tiff::IfdBuilder& ifd, std::uint16_t tag, const std::optional<double>& v) {
    if (positive(v)) ifd.set(tag, Value::Rational{{tiff::rational(*v)}});
}

// Drops the fraction. The range tests come before the cast because converting a double that does
// not fit the integer type is undefined behaviour.
std::uint32_t saturate_u32(double v) {
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// Degrees, minutes and seconds (to the thousandth) of |v|.
Value::Rational dms(double v) {
    // The sign is lost here and kept by gps_ifd in the N/S and E/W tags. For -33.8568: 33 degrees,
    // 0.8568 x 60 = 51.408 so 51 minutes, and (0.8568 - 0.85) x 3600 = 24.48 seconds, stored as
    // 24480/1000.
    const double a = std::abs(v);
    const double deg = std::floor(a);
    const double f = a - deg;
    const double min = std::floor(f * 60);
    const double sec = (f - min / 60) * 3600;
    return Value::Rational{{{saturate_u32(deg), 1}, {saturate_u32(min), 1}, {saturate_u32(std::round(sec * 1000)), 1000}}};
}

tiff::IfdBuilder gps_ifd(const GpsPosition& p) {
    tiff::IfdBuilder gps;
    gps.set(0, Value::Byte{{2, 3, 0, 0}});
    gps.set(1, Value::Ascii{p.latitude < 0 ? "S" : "N"});
    gps.set(2, dms(p.latitude));
    gps.set(3, Value::Ascii{p.longitude < 0 ? "W" : "E"});
    gps.set(4, dms(p.longitude));
    if (p.altitude) {
        // The height in tag 6 is unsigned, so this byte carries the sign: -12.5 m is stored as 1
        // and 12.5.
        gps.set(5, Value::Byte{{static_cast<std::uint8_t>(*p.altitude < 0 ? 1 : 0)}});
        gps.set(6, Value::Rational{{tiff::rational(std::abs(*p.altitude))}});
    }
    return gps;
}

// With a null picture, the tags that describe stored pixels (resolution, chroma, colour space,
// size) are left out. The EXIF child is attached either way, since it holds at least its version.
tiff::IfdBuilder exif_ifd0(const Metadata& md, const Picture* picture) {
    tiff::IfdBuilder ifd0;
    set_text(ifd0, 270, md.description);
    set_text(ifd0, 271, md.make);
    set_text(ifd0, 272, md.model);
    if (md.orientation) ifd0.set(274, Value::Short{{static_cast<std::uint16_t>(geom::exif_value(*md.orientation))}});
    set_text(ifd0, 305, md.software);
    if (md.date_taken) ifd0.set(306, Value::Ascii{date_text(*md.date_taken)});
    set_text(ifd0, 315, md.creator);
    set_text(ifd0, 33432, md.copyright);

    tiff::IfdBuilder exif;
    exif.set(36864, Value::Undefined{{'0', '2', '3', '2'}});
    set_rational(exif, 33434, md.exposure_time);
    set_rational(exif, 33437, md.f_number);
    // The tag is written as a 16-bit number: ISO 102400 becomes 65535 instead of wrapping to
    // 36864.
    if (md.iso) exif.set(34855, Value::Short{{static_cast<std::uint16_t>(std::min<std::uint32_t>(*md.iso, 65535))}});
    if (md.date_taken) exif.set(36867, Value::Ascii{date_text(*md.date_taken)});
    // Does not go through set_rational, which would drop the valid biases 0 and -0.67.
    if (md.exposure_bias) {
        const auto [n, d] = tiff::srational(*md.exposure_bias);
        exif.set(37380, Value::SRational{{{n, static_cast<std::int32_t>(d)}}});
    }
    set_rational(exif, 37386, md.focal_length);
    set_text(exif, 42035, md.lens_make);
    set_text(exif, 42036, md.lens_model);
    if (picture) {
        const Picture& p = *picture;
        // The unit in tag 296 means nothing without the two densities, so a ppi of zero leaves out
        // all three.
        if (p.ppi != 0) {
            ifd0.set(282, Value::Rational{{{p.ppi, 1}}});
            ifd0.set(283, Value::Rational{{{p.ppi, 1}}});
            ifd0.set(296, Value::Short{{2}});  // inches
        }
        if (p.ycbcr) {
            ifd0.set(531, Value::Short{{1}});  // centred, as JFIF places chroma
            exif.set(37121, Value::Undefined{{1, 2, 3, 0}});
        }
        exif.set(40960, Value::Undefined{{'0', '1', '0', '0'}});
        exif.set(40961, Value::Short{{static_cast<std::uint16_t>(p.srgb ? 1 : 0xFFFF)}});
        exif.set(40962, Value::Long{{p.width}});
        exif.set(40963, Value::Long{{p.height}});
    }
    // The directory is moved away here, so each EXIF tag has to be set before this line.
    ifd0.set_child(34665, std::move(exif));

    if (md.gps) ifd0.set_child(34853, gps_ifd(*md.gps));
    return ifd0;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, tiff::TiffError> write_exif(const Metadata& md) {
    const tiff::TiffWriter writer{tiff::ByteOrder::Little, false};
    return writer.write({exif_ifd0(md, nullptr)});
}

std::expected<std::vector<std::uint8_t>, tiff::TiffError> write_exif(const Metadata& md, const Picture& picture) {
    const tiff::TiffWriter writer{tiff::ByteOrder::Little, false};
    return writer.write({exif_ifd0(md, &picture)});
}

}  // namespace zorva::meta::exif
