/*
 * Answers name lookups from constant tables by linear search, the first match winning. Tag names
 * depend on the group as well as the number, because GPS tags reuse low numbers; enumerated values
 * are found by tag and value alone, so telling groups apart there is left to the caller. A miss
 * gives nullopt, which lets the caller fall back to a number or keep what it has. The returned
 * views refer to string literals and stay valid for the whole run.
 */
#include "all_tags_names.h"

#include <array>
#include <optional>

namespace zorva::meta::tags::detail {

namespace {

// One row of the tag name table. The "GPS" at the start of a name is not just wording: tag_name
// reads it as the mark of a GPS tag, so a new GPS entry must begin with it and no other entry may.
// The array's size is written out, so it has to grow with each entry; a size too large would leave
// trailing entries with tag 0 and an empty name, and those would match tag 0 outside the GPS
// group.
struct Named {
    std::uint16_t tag;
    std::string_view name;
};

// Searched from the top: the first fitting entry names the tag.
constexpr std::array<Named, 108> TAG_NAMES = {{
    {254, "Subfile Type"}, {256, "Image Width"}, {257, "Image Height"}, {258, "Bits Per Sample"},
    {259, "Compression"}, {262, "Photometric Interpretation"}, {270, "Image Description"}, {271, "Make"},
    {272, "Model"}, {274, "Orientation"}, {277, "Samples Per Pixel"}, {278, "Rows Per Strip"},
    {532, "Reference Black/White"}, {37398, "TIFF/EP Standard ID"}, {33421, "CFA Repeat Pattern Dim"},
    {33422, "CFA Pattern"}, {41730, "CFA Pattern"}, {37399, "Sensing Method"}, {50341, "Print Image Matching"},
    {42240, "Gamma"}, {282, "X Resolution"}, {283, "Y Resolution"}, {284, "Planar Configuration"},
    {296, "Resolution Unit"}, {305, "Software"}, {306, "Date/Time Modified"}, {315, "Artist"},
    {318, "White Point"}, {319, "Primary Chromaticities"}, {531, "YCbCr Positioning"}, {33432, "Copyright"},
    {50706, "DNG Version"}, {50708, "Unique Camera Model"}, {50735, "Camera Serial Number"},
    {33434, "Exposure Time"}, {33437, "F-Number"}, {34850, "Exposure Program"}, {34852, "Spectral Sensitivity"},
    {34855, "ISO Speed"}, {34864, "Sensitivity Type"}, {34866, "Recommended Exposure Index"},
    {36864, "Exif Version"}, {36867, "Date/Time Original"}, {36868, "Date/Time Digitized"},
    {36880, "Offset Time"}, {36881, "Offset Time Original"}, {36882, "Offset Time Digitized"},
    {37121, "Components Configuration"}, {37122, "Compressed Bits Per Pixel"}, {37377, "Shutter Speed Value"},
    {37378, "Aperture Value"}, {37379, "Brightness Value"}, {37380, "Exposure Compensation"},
    {37381, "Max Aperture Value"}, {37382, "Subject Distance"}, {37383, "Metering Mode"},
    {37384, "Light Source"}, {37385, "Flash"}, {37386, "Focal Length"}, {37396, "Subject Area"},
    {37500, "Maker Note"}, {37510, "User Comment"}, {37520, "Sub-second Time"},
    {37521, "Sub-second Time Original"}, {37522, "Sub-second Time Digitized"}, {40960, "FlashPix Version"},
    {40961, "Color Space"}, {40962, "Pixel X Dimension"}, {40963, "Pixel Y Dimension"},
    {41486, "Focal Plane X Resolution"}, {41487, "Focal Plane Y Resolution"},
    {41488, "Focal Plane Resolution Unit"}, {41493, "Exposure Index"}, {41495, "Sensing Method"},
    {41728, "File Source"}, {41729, "Scene Type"}, {41985, "Custom Rendered"}, {41986, "Exposure Mode"},
    {41987, "White Balance"}, {41988, "Digital Zoom Ratio"}, {41989, "Focal Length in 35mm Film"},
    {41990, "Scene Capture Type"}, {41991, "Gain Control"}, {41992, "Contrast"}, {41993, "Saturation"},
    {41994, "Sharpness"}, {41996, "Subject Distance Range"}, {42016, "Image Unique ID"},
    {42032, "Camera Owner Name"}, {42033, "Body Serial Number"}, {42034, "Lens Specification"},
    {42035, "Lens Make"}, {42036, "Lens Model"}, {42037, "Lens Serial Number"}, {0, "GPS Version"},
    {1, "GPS Latitude Ref"}, {2, "GPS Latitude"}, {3, "GPS Longitude Ref"}, {4, "GPS Longitude"},
    {5, "GPS Altitude Ref"}, {6, "GPS Altitude"}, {7, "GPS Time Stamp"}, {12, "GPS Speed Ref"},
    {13, "GPS Speed"}, {16, "GPS Img Direction Ref"}, {17, "GPS Img Direction"}, {18, "GPS Map Datum"},
    {29, "GPS Date Stamp"},
}};

// A name for one value of one tag. The tag is part of the key because the same number can mean
// different things: 34892 is "Lossy JPEG" under tag 259 but "Linear Raw" under 262.
struct Enumerated {
    std::uint16_t tag;
    std::uint32_t value;
    std::string_view name;
};

// The lists are not complete for each tag. Orientation has no entry for 5 or 7, for instance, and
// value_text then shows the bare number, so a missing name loses no information.
constexpr Enumerated ENUM_NAMES[] = {
    {259, 1, "Uncompressed"}, {259, 6, "JPEG (old-style)"}, {259, 7, "JPEG"}, {259, 8, "Deflate"},
    {259, 32767, "Sony ARW Compressed"}, {259, 32773, "PackBits"}, {259, 34713, "Nikon NEF Compressed"},
    {259, 34892, "Lossy JPEG"}, {259, 52546, "JPEG XL"},
    {262, 0, "WhiteIsZero"}, {262, 1, "BlackIsZero"}, {262, 2, "RGB"}, {262, 6, "YCbCr"},
    {262, 32803, "Color Filter Array"}, {262, 34892, "Linear Raw"},
    {274, 1, "Horizontal (normal)"}, {274, 2, "Mirrored horizontally"}, {274, 3, "Rotated 180°"},
    {274, 4, "Mirrored vertically"}, {274, 6, "Rotated 90° CW"}, {274, 8, "Rotated 90° CCW"},
    {284, 1, "Chunky"}, {284, 2, "Planar"},
    {296, 2, "inches"}, {296, 3, "centimetres"},
    {34850, 1, "Manual"}, {34850, 2, "Program"}, {34850, 3, "Aperture priority"}, {34850, 4, "Shutter priority"},
    {37383, 2, "Center-weighted average"}, {37383, 3, "Spot"}, {37383, 5, "Pattern"},
    {37384, 0, "Unknown"}, {37384, 1, "Daylight"}, {37384, 2, "Fluorescent"}, {37384, 3, "Tungsten"},
    {37384, 4, "Flash"},
    {37385, 0, "No flash"}, {37385, 1, "Fired"}, {37385, 5, "Fired, return not detected"},
    {37385, 7, "Fired, return detected"}, {37385, 9, "On, fired"}, {37385, 16, "Off, did not fire"},
    {37385, 24, "Auto, did not fire"}, {37385, 25, "Auto, fired"}, {37385, 32, "No flash function"},
    {40961, 1, "sRGB"}, {40961, 65535, "Uncalibrated"},
    {41986, 0, "Auto"}, {41986, 1, "Manual"}, {41986, 2, "Auto bracket"},
    {41987, 0, "Auto"}, {41987, 1, "Manual"},
    {41990, 0, "Standard"}, {41990, 1, "Landscape"}, {41990, 2, "Portrait"}, {41990, 3, "Night"},
};

// Kept apart from ENUM_NAMES because 0x93 is a number of the maker note's own directory. In the
// shared table these names would also be given to a tag 0x93 met in the TIFF or EXIF group.
constexpr Enumerated NEF_COMPRESSION[] = {
    {0x93, 1, "Lossy (type 1)"}, {0x93, 2, "Uncompressed"}, {0x93, 3, "Lossless"}, {0x93, 4, "Lossy (type 2)"},
    {0x93, 5, "Striped packed 12 bits"}, {0x93, 6, "Uncompressed (reduced to 12 bit)"},
    {0x93, 7, "Unpacked 12 bits"}, {0x93, 8, "Small"}, {0x93, 9, "Packed 12 bits"}, {0x93, 10, "Packed 14 bits"},
    {0x93, 13, "High Efficiency"}, {0x93, 14, "High Efficiency*"},
};

// The value is compared as 64 bits and never narrowed, so a number above the 32-bit range matches
// nothing instead of hitting an entry by its low bits.
template <std::size_t N>
std::optional<std::string_view> find(const Enumerated (&table)[N], std::uint16_t tag, std::uint64_t value) {
    for (const auto& e : table)
        if (e.tag == tag && e.value == value) return e.name;
    return std::nullopt;
}

}  // namespace

// The group decides whether an entry fits. Tag 1 is "GPS Latitude Ref" in the GPS group but has no
// name in Interop, where the caller makes it "Tag 0x0001".
std::optional<std::string_view> tag_name(std::string_view group, std::uint16_t tag) {
    const bool gps_group = group == "GPS";
    for (const auto& e : TAG_NAMES) {
        if (e.tag != tag) continue;
        const bool gps_name = e.name.starts_with("GPS");
        // A GPS name fits the GPS group alone. Other names fit every other group, and the GPS
        // group too when the number is above 31, so 271 is "Make" even there. An entry that does
        // not fit is passed over and the search goes on, which leaves room for a second entry with
        // the same number.
        if (gps_name ? gps_group : (!gps_group || tag > 31)) return e.name;
    }
    return std::nullopt;
}

// Has no group parameter, so a GPS value must not be looked up here; unsigned_text checks for that
// first.
std::optional<std::string_view> enumerated_name(std::uint16_t tag, std::uint64_t value) {
    return find(ENUM_NAMES, tag, value);
}

// A code without an entry, such as 11, gives nullopt, and nikon_compression then leaves its row
// alone.
std::optional<std::string_view> nef_compression_name(std::uint64_t value) { return find(NEF_COMPRESSION, 0x93, value); }

}  // namespace zorva::meta::tags::detail
