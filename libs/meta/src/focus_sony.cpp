/*
 * Decodes the focus frame, mode and area of a Sony maker note into a FocusPoint. read is the gate:
 * it checks make and model, parses the maker note and passes its directory to sony, which builds
 * the frame as fractions of the picture and adds words for the codes. read, camera_supported and
 * decoder_tag share the SPECIAL_MODELS list, so they agree on which cameras count. There is no
 * mutable state; results depend on the arguments and constant tables alone.
 */
#include "zorva/meta/focus_sony.h"

#include <algorithm>
#include <array>

#include "text.h"
#include "zorva/tiff/makernote.h"

namespace zorva::meta::focus {

namespace {

// Sony enciphers some maker-note tags byte by byte: b becomes b³ mod 249 below 249, and
// 249 to 255 stay. Cubing is one-to-one modulo 3 and modulo 83, so the table inverts.
constexpr std::array<std::uint8_t, 256> DECIPHER = [] {
    // Starts as the identity, which serves 249 to 255, then stores each plain byte under its
    // enciphered value: 7 cubed is 343, 343 mod 249 is 94, so t[94] = 7.
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(b);
    for (unsigned b = 0; b < 249; ++b) t[b * b * b % 249] = static_cast<std::uint8_t>(b);
    return t;
}();

// The same six numbers stand in NOTE_TAGS of the budgeted TIFF read. A tag added here has to be
// added there too, or its value may not be loaded.
constexpr std::uint16_t FOCUS_MODE = 0x201B;
constexpr std::uint16_t AREA_SETTING = 0x201C;
constexpr std::uint16_t TRACKING = 0x2021;
constexpr std::uint16_t LOCATION = 0x2027;
constexpr std::uint16_t FRAME_SIZE = 0x2037;
constexpr std::uint16_t AREA_USED = 0x9402;

template <std::size_t N>
std::optional<std::string_view> named(const std::array<std::string_view, N>& table, std::uint8_t code) {
    // An empty name marks a gap in the table and is treated like a code beyond its end.
    if (code >= N || table[code].empty()) return std::nullopt;
    return table[code];
}

std::optional<std::string> owned(std::optional<std::string_view> s) {
    return s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool special_model(std::string_view model) {
    return std::find(std::begin(SPECIAL_MODELS), std::end(SPECIAL_MODELS), model) != std::end(SPECIAL_MODELS);
}

// The area the camera reports as used: deciphered byte 23, checked against the focus mode
// in byte 22.
std::optional<std::uint8_t> area_used(const tiff::Ifd& note, std::optional<std::uint8_t> mode) {
    const auto raw = note.bytes(AREA_USED);
    // Byte 23 is the last one used, hence 24. Without a mode there is nothing to check the block
    // against, so it is not used.
    if (!raw || raw->size() < 24 || !mode) return std::nullopt;
    // The top bit of the deciphered byte is left out of the comparison.
    if ((DECIPHER[(*raw)[22]] & 0x7F) != *mode) return std::nullopt;
    return DECIPHER[(*raw)[23]];
}

// The focus frame in stored pixels: tag 0x2037, else a square of 3 % of the shorter side.
std::pair<double, double> frame_size(const tiff::Ifd& note, bool big_endian, double w, double h) {
    const auto raw = note.bytes(FRAME_SIZE);
    if (raw && raw->size() >= 4) {
        const auto& b = *raw;
        const auto u16 = [&](std::size_t i) {
            return big_endian ? (unsigned{b[i]} << 8) | b[i + 1] : (unsigned{b[i + 1]} << 8) | b[i];
        };
        const unsigned fw = u16(0), fh = u16(2);
        // In a value of six bytes or more, bytes 4 and 5 both zero rule the size out; a shorter
        // value has no such flag and is taken as it is.
        const bool flag_ok = b.size() < 6 || b[4] != 0 || b[5] != 0;
        if (flag_ok && fw != 0 && fh != 0) return {fw, fh};
    }
    // A 6000 by 4000 picture gets a square of 0.03 x 4000 = 120 pixels.
    const double side = 0.03 * std::min(w, h);
    return {side, side};
}

}  // namespace

std::optional<std::string_view> focus_mode_name(std::uint8_t code) {
    static constexpr std::array<std::string_view, 8> NAMES = {"Manual", "", "AF-S", "AF-C", "AF-A", "", "DMF", "AF-D"};
    return named(NAMES, code);
}

std::optional<std::string_view> area_setting_name(std::uint8_t code) {
    static constexpr std::array<std::string_view, 14> NAMES = {
        "Wide", "Center", "", "Flexible Spot", "Flexible Spot", "", "", "", "", "Center", "", "Zone",
        "Expanded Flexible Spot", "Custom AF Area"};
    return named(NAMES, code);
}

std::optional<std::string_view> area_used_name(std::uint8_t code) {
    static constexpr std::array<std::string_view, 22> NAMES = {
        "Multi", "Center", "Spot", "Flexible Spot", "", "", "", "", "", "", "", "Zone",
        "Expanded Flexible Spot", "Custom AF Area", "Tracking", "Face Tracking", "", "", "", "",
        "Animal Eye Tracking", "Human Eye Tracking"};
    return named(NAMES, code);
}

// A number over 255 is refused, not cut to eight bits: 256 would otherwise turn into 0 and read as
// manual focus.
std::optional<std::uint8_t> byte(const tiff::Ifd& note, std::uint16_t tag) {
    const tiff::Value* v = note.value(tag);
    if (!v) return std::nullopt;
    const auto first = v->get_u64(0);
    if (!first || *first > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*first);
}

std::optional<FocusPoint> sony(const tiff::Ifd& note, bool big_endian, geom::Orientation orientation) {
    const tiff::Value* location = note.value(LOCATION);
    if (!location) return std::nullopt;
    const auto w = location->get_u64(0), h = location->get_u64(1), x = location->get_u64(2), y = location->get_u64(3);
    // The position is measured against the width and height stored beside it, so these must not be
    // zero, and the centre may lie on the far edge but not beyond.
    if (!w || !h || !x || !y || *w == 0 || *h == 0 || *x > *w || *y > *h) return std::nullopt;

    const auto mode = byte(note, FOCUS_MODE);
    // An absent mode does not equal 0, so decoding goes on without one.
    if (mode == 0) return std::nullopt;  // manual focus
    const auto used = area_used(note, mode);
    if (used == 255) return std::nullopt;
    const auto area = byte(note, AREA_SETTING);
    const auto tracking = byte(note, TRACKING);

    // Decides whether a point at the exact centre is believed. The area used has the first say;
    // without it, an area setting that is absent or not 0 counts as 1, and setting 0 (Wide) leaves
    // it to the tracking code. Wide without tracking thus gives 0 and the centre point is dropped.
    const std::uint64_t hint = used ? *used : (!area || *area != 0) ? 1 : tracking.value_or(0);
    if (2 * *x == *w && 2 * *y == *h && hint == 0) return std::nullopt;  // the untouched default

    const double W = static_cast<double>(*w), H = static_cast<double>(*h);
    const double X = static_cast<double>(*x), Y = static_cast<double>(*y);
    const auto [fw, fh] = frame_size(note, big_endian, W, H);
    // For a 6000 by 4000 picture, centre 3000, 1000 and a 120 pixel frame, this gives x 0.49 to
    // 0.51 and y 0.235 to 0.265. Near an edge it can leave the range 0 to 1; sanitized trims that
    // at the end.
    const geom::Rect stored{(X - fw / 2) / W, (Y - fh / 2) / H, (X + fw / 2) / W, (Y + fh / 2) / H};

    FocusPoint p;
    p.rect = geom::map_norm_rect(orientation, stored);
    if (mode) p.mode = owned(focus_mode_name(*mode));
    if (area) p.area = owned(area_setting_name(*area));
    std::optional<std::string> used_text;
    if (used) used_text = owned(area_used_name(*used));
    // A word that repeats the area, or just says Multi, adds nothing; clearing it lets the
    // tracking setting supply the text instead.
    if (used_text && (used_text == p.area || *used_text == "Multi")) used_text.reset();
    if (used_text) {
        p.tracking = std::move(used_text);
    } else if (tracking == 1) {
        p.tracking = "Face tracking";
    } else if (tracking == 2) {
        p.tracking = "Lock On AF";
    }
    return p.sanitized();
}

std::optional<FocusPoint> read(std::span<const std::uint8_t> bytes, const tiff::Tiff& t,
                               const std::optional<std::string>& make, const std::optional<std::string>& model,
                               std::optional<geom::Orientation> orientation) {
    if (!make || !ascii_upper(*make).starts_with("SONY")) return std::nullopt;
    if (!model || !special_model(detail::trim(*model))) return std::nullopt;
    const tiff::Ifd* exif = t.exif();
    const tiff::Entry* entry = exif ? exif->get(37500) : nullptr;
    if (!entry) return std::nullopt;
    const auto note = tiff::parse_makernote(bytes, entry->offset, entry->count(), t.order, *make);
    if (!note || (note->kind != tiff::MakerNoteKind::Plain && note->kind != tiff::MakerNoteKind::Sony))
        return std::nullopt;
    // The byte order is that of the parsed note, which need not match the file's; frame_size needs
    // it for its raw bytes.
    return sony(note->ifd, note->order == tiff::ByteOrder::Big, orientation.value_or(geom::Orientation::Normal));
}

bool camera_supported(std::string_view camera) {
    const std::string_view text = detail::trim(camera);
    if (text.size() < 4 || ascii_upper(text.substr(0, 4)) != "SONY") return false;
    const auto space = text.rfind(' ');
    // The last word is taken as the model, so "SONY ILCE-1" is looked up as "ILCE-1"; text without
    // a space is looked up whole.
    return special_model(space == std::string_view::npos ? text : text.substr(space + 1));
}

// Joins the models in list order, so two models A and B give "sony-v1:A,B"; changing or reordering
// the list changes the tag.
std::string decoder_tag() {
    std::string tag = "sony-v1:";
    for (std::size_t i = 0; i < std::size(SPECIAL_MODELS); ++i) {
        if (i) tag += ',';
        tag += SPECIAL_MODELS[i];
    }
    return tag;
}

}  // namespace zorva::meta::focus
