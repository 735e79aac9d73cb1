// Small files in each maker's header layout (NEF, NRW, ARW, PEF, SRW, ERF, MEF, ORF, RW2, CR2,
// Bayer and X-Trans RAF, CR3), built in memory for the tests of the makers' decoders.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dng_fixture.h"
#include "iso_box.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/raw_image.h"
#include "zorva/tiff/tiff.h"
#include "zorva/tiff/writer.h"

namespace zorva_raw_test {

using zorva::raw::Cfa;
using zorva::raw::RawFormat;


inline constexpr std::uint32_t W = 64, H = 48;

// An uncompressed CFA image of `bits` holding `s` (RGGB unless told otherwise).
inline IfdBuilder raw_ifd(unsigned bits, const std::vector<std::uint16_t>& s) {
    IfdBuilder b = cfa_dng(W, H, bits, s);
    b.entries.erase(50706);
    b.entries.erase(271);
    b.entries.erase(272);
    return b;
}

inline IfdBuilder named(IfdBuilder b, const std::string& make, const std::string& model) {
    b.set(271, text(make)).set(272, text(model)).set(274, shorts({1}));
    return b;
}

// A small RGB preview as IFD0 with the raw image below it, the way NEF and ARW files hold them.
inline IfdBuilder preview_over(IfdBuilder raw, const std::string& make, const std::string& model) {
    IfdBuilder b;
    b.set(254, longs({1})).set(256, longs({16})).set(257, longs({12})).set(258, shorts({8, 8, 8}));
    b.set(259, shorts({1})).set(262, shorts({2})).set(277, shorts({3}));
    b.set_image(StripData{12, {std::vector<std::uint8_t>(16 * 12 * 3, 90)}});
    b.sub_ifds = {std::move(raw)};
    return named(std::move(b), make, model);
}

// A little-endian TIFF after the given header (at least 8 bytes; IFD0's offset goes at byte 4).
inline std::vector<std::uint8_t> tiff_after(std::vector<std::uint8_t> out, const std::vector<IfdBuilder>& ifds,
                                     std::vector<std::uint64_t>* positions = nullptr) {
    const zorva::tiff::TiffWriter w{ByteOrder::Little, false};
    std::uint64_t link = 4;
    for (const IfdBuilder& b : ifds) {
        const auto written = w.write_ifd(out, b, 0);
        EXPECT_TRUE(written.has_value());
        if (!written) return {};
        const auto pos = static_cast<std::uint32_t>(written->position);
        std::memcpy(out.data() + link, &pos, 4);
        link = written->next_field;
        if (positions) positions->push_back(pos);
    }
    return out;
}

inline std::vector<std::uint8_t> with_magic(std::vector<std::uint8_t> file, std::uint8_t a, std::uint8_t b) {
    file[2] = a;
    file[3] = b;
    return file;
}

// CR2: "CR" after the TIFF header and the raw image as a two-component lossless JPEG in IFD3.
inline std::vector<std::uint8_t> cr2_file(const std::vector<std::uint16_t>& s) {
    std::vector<std::uint8_t> head = {'I', 'I', 42, 0, 0, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0};
    IfdBuilder preview = named(IfdBuilder{}, "Canon", "Canon EOS 5D Mark II");
    preview.set(256, longs({W})).set(257, longs({H})).set(259, shorts({6}));
    IfdBuilder thumb;
    thumb.set(259, shorts({6}));
    IfdBuilder rgb;
    rgb.set(256, longs({8})).set(257, longs({6})).set(258, shorts({16, 16, 16})).set(259, shorts({1}));
    rgb.set(262, shorts({2})).set(277, shorts({3}));
    rgb.set_image(StripData{6, {std::vector<std::uint8_t>(8 * 6 * 6, 1)}});
    IfdBuilder raw;
    raw.set(259, shorts({6}));
    raw.set_image(StripData{H, {zorva::ljpeg::encode(s, W / 2, H, 2, 14, 1, 0)}});
    std::vector<std::uint64_t> at;
    auto file = tiff_after(head, {preview, thumb, rgb, raw}, &at);
    if (at.size() == 4) std::memcpy(file.data() + 12, &at[3], 4);
    return file;
}

// RW2: the Panasonic magic, sensor size and borders in tags 2 to 7, the raw data at tag 280.
inline std::vector<std::uint8_t> rw2_file(const std::vector<std::uint16_t>& s) {
    IfdBuilder b = named(IfdBuilder{}, "Panasonic", "DC-G9");
    b.set(1, Value::Undefined{{'0', '3', '1', '0'}});
    b.set(2, shorts({W})).set(3, shorts({H})).set(4, shorts({0})).set(5, shorts({0}));
    b.set(6, shorts({H})).set(7, shorts({W})).set(9, shorts({1})).set(10, shorts({16}));
    b.set(256, longs({W})).set(257, longs({H})).set(258, shorts({16})).set(259, shorts({1}));
    b.set_image(StripData{H, {pack_msb(s, 16, W)}});
    auto file = with_magic(write_tiff({b}), 0x55, 0);
    // Tag 280 repeats the strip's offset, which is only known once the file is laid out.
    const auto t = zorva::tiff::Tiff::parse(file);
    const auto off = t ? t->ifds.front().u32(273) : std::nullopt;
    IfdBuilder again = b;
    again.set(280, longs({off.value_or(0)}));
    return with_magic(write_tiff({again}), 0x55, 0);
}

inline void put_be32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
}

// RAF: the Fujifilm header, a JPEG carrying the EXIF, the raw header (sizes, optional X-Trans
// pattern) and big-endian 16-bit samples.
inline std::vector<std::uint8_t> raf_file(const std::vector<std::uint16_t>& s, bool xtrans) {
    std::vector<std::uint8_t> f(160, 0);
    const std::string sig = "FUJIFILMCCD-RAW 0201FF383501";
    std::memcpy(f.data(), sig.data(), sig.size());
    std::memcpy(f.data() + 28, "X-T2", 4);
    std::memcpy(f.data() + 60, "0100", 4);

    IfdBuilder exif_ifd = named(IfdBuilder{}, "FUJIFILM", "X-T2");
    const auto tiff = write_tiff({exif_ifd}, ByteOrder::Big);
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
    const std::size_t app1 = tiff.size() + 8;
    jpeg.push_back(static_cast<std::uint8_t>(app1 >> 8));
    jpeg.push_back(static_cast<std::uint8_t>(app1));
    for (const char c : std::string_view("Exif\0\0", 6)) jpeg.push_back(static_cast<std::uint8_t>(c));
    jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});

    std::vector<std::uint8_t> header = {0, 0, 0, 0};
    const auto entry = [&](std::uint16_t tag, std::vector<std::uint8_t> data) {
        header.insert(header.end(), {static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag),
                                     static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())});
        header.insert(header.end(), data.begin(), data.end());
        ++header[3];
    };
    const std::vector<std::uint8_t> size = {0, H, 0, W};
    entry(0x100, size);
    entry(0x121, size);
    // The pattern is stored last cell first.
    const auto pattern = Cfa::xtrans().pattern;
    if (xtrans) entry(0x131, {pattern.rbegin(), pattern.rend()});

    const auto jpeg_at = static_cast<std::uint32_t>(f.size());
    const auto header_at = static_cast<std::uint32_t>(jpeg_at + jpeg.size());
    const auto data_at = static_cast<std::uint32_t>(header_at + header.size());
    put_be32(f, 84, jpeg_at);
    put_be32(f, 88, static_cast<std::uint32_t>(jpeg.size()));
    put_be32(f, 92, header_at);
    put_be32(f, 96, static_cast<std::uint32_t>(header.size()));
    put_be32(f, 100, data_at);
    put_be32(f, 104, static_cast<std::uint32_t>(s.size() * 2));
    f.insert(f.end(), jpeg.begin(), jpeg.end());
    f.insert(f.end(), header.begin(), header.end());
    const auto data = pack_msb(s, 16, W, ByteOrder::Big);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
inline void push_be(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// IFD0 of a CR3 (make, model, orientation) in the TIFF stream LibRaw takes: IFD0 at offset 8.
inline Bytes cmt1() {
    const std::string make("Canon\0", 6), model("Canon EOS RP\0", 13);
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0};
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        for (const std::uint32_t v : {std::uint32_t{tag} | std::uint32_t{type} << 16, count, value})
            for (int i = 0; i < 4; ++i) t.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const std::uint32_t values_at = 8 + 2 + 3 * 12 + 4;
    entry(271, 2, static_cast<std::uint32_t>(make.size()), values_at);
    entry(272, 2, static_cast<std::uint32_t>(model.size()), values_at + static_cast<std::uint32_t>(make.size()));
    entry(274, 3, 1, 1);
    t.insert(t.end(), 4, 0);
    append(t, make);
    append(t, model);
    return t;
}

// CR3: an ISO media file with Canon's metadata box (IFD0 as CMT1) and one video track whose CRAW
// sample entry carries the CMP1 description of a 14-bit four-plane RGGB image; the coded sample
// is only zeros.
inline Bytes cr3_file() {
    Bytes ftyp;
    append(ftyp, std::string_view("crx \0\0\0\1crx isom", 16));
    Bytes canon = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0, 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
    Bytes version;
    append(version, "CanonCR3_001/00.10.00/00.00.00");
    append(canon, box("CNCV", version));
    append(canon, box("CMT1", cmt1()));

    Bytes cmp1 = {0, 0, 0, 48, 0x01, 0x00, 0, 0};
    push_be(cmp1, W, 4);
    push_be(cmp1, H, 4);
    push_be(cmp1, W, 4);
    push_be(cmp1, H, 4);
    cmp1.push_back(14);    // bits
    cmp1.push_back(0x40);  // four planes, RGGB
    cmp1.push_back(0x00);  // encoding 0, no wavelet levels
    cmp1.push_back(0x00);
    push_be(cmp1, 16, 4);  // header bytes at the start of each sample
    cmp1.resize(52, 0);
    Bytes craw(82, 0);
    craw[25] = W, craw[27] = H;
    append(craw, box("CMP1", cmp1));
    Bytes stsd = {0, 0, 0, 0, 0, 0, 0, 1};
    append(stsd, box("CRAW", craw));
    Bytes hdlr = {0, 0, 0, 0, 0, 0, 0, 0};
    append(hdlr, "vide");
    hdlr.resize(25, 0);

    const Bytes sample(256, 0);
    Bytes file;
    for (int pass = 0; pass < 2; ++pass) {  // the sample's offset is known after the first
        const std::uint64_t sample_at = file.empty() ? 0 : file.size() - sample.size();
        Bytes stsz = {0, 0, 0, 0};
        push_be(stsz, sample.size(), 4);
        push_be(stsz, 1, 4);
        Bytes co64 = {0, 0, 0, 0, 0, 0, 0, 1};
        push_be(co64, sample_at, 8);
        Bytes stbl = box("stsd", stsd);
        append(stbl, box("stsz", stsz));
        append(stbl, box("co64", co64));
        Bytes mdia = box("hdlr", hdlr);
        append(mdia, box("minf", box("stbl", stbl)));
        Bytes moov = box("uuid", canon);
        append(moov, box("trak", box("mdia", mdia)));
        file = box("ftyp", ftyp);
        append(file, box("moov", moov));
        const Bytes head = box("mdat", {});
        append(file, head);
        append(file, sample);
        // mdat's size covers its sample.
        const std::size_t mdat_at = file.size() - sample.size() - head.size();
        const auto size = static_cast<std::uint32_t>(head.size() + sample.size());
        for (int i = 0; i < 4; ++i) file[mdat_at + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
    return file;
}

// Where the body of a file's CMP1 box starts (after its type); past the end when it has none.
// The body holds a header size, a version, the image size, the tile size (at 16), the bit
// depth (at 24) and the plane layout.
inline std::size_t cmp1_body(const Bytes& file) {
    const std::string_view tag("CMP1");
    return static_cast<std::size_t>(std::search(file.begin(), file.end(), tag.begin(), tag.end()) - file.begin()) + 4;
}

struct Maker {
    const char* name;
    std::vector<std::uint8_t> file;
    RawFormat format;
    std::string make;  // as our EXIF reader gives it
    Cfa cfa;
    // A full decode gives back the written samples; LibRaw reads ORF and RW2 data with the
    // makers' own decoders, which these uncompressed samples do not feed.
    bool exact;
};

// The samples every file below holds, 12-bit or 14-bit.
inline const std::vector<std::uint16_t>& samples12() {
    static const auto s = ramp(W * H, 12, 7);
    return s;
}
inline const std::vector<std::uint16_t>& samples14() {
    static const auto s = ramp(W * H, 14, 8);
    return s;
}

inline std::vector<Maker> maker_files() {
    const auto& s12 = samples12();
    const auto& s14 = samples14();
    const Cfa rggb = Cfa::bayer_static("RGGB");
    IfdBuilder mef = named(raw_ifd(12, s12), "Mamiya-OP Co.,Ltd.", "ZD");
    return {
        {"NEF: preview over the raw image", write_tiff({preview_over(raw_ifd(16, s12), "NIKON CORPORATION", "NIKON D700")}),
         RawFormat::Nef, "NIKON CORPORATION", rggb, true},
        {"NRW: one raw IFD", write_tiff({named(raw_ifd(16, s12), "NIKON CORPORATION", "NIKON D3")}),
         RawFormat::Nrw, "NIKON CORPORATION", rggb, true},
        {"ARW", write_tiff({preview_over(raw_ifd(16, s14), "SONY", "ILCE-7RM2")}), RawFormat::Arw, "SONY", rggb,
         true},
        {"PEF", write_tiff({named(raw_ifd(16, s12), "PENTAX", "PENTAX K-5")}), RawFormat::Pef, "PENTAX", rggb, true},
        {"SRW", write_tiff({named(raw_ifd(16, s12), "SAMSUNG", "NX300")}), RawFormat::Srw, "SAMSUNG", rggb, true},
        {"ERF", write_tiff({named(raw_ifd(16, s12), "SEIKO EPSON CORP.", "R-D1")}), RawFormat::Erf,
         "SEIKO EPSON CORP.", rggb, true},
        {"MEF: one packed 12-bit strip", write_tiff({mef}), RawFormat::Mef, "Mamiya-OP Co.,Ltd.", rggb, true},
        {"ORF: the IIRO magic", with_magic(write_tiff({named(raw_ifd(16, s12), "OLYMPUS IMAGING CORP.", "E-M5")}), 'R', 'O'),
         RawFormat::Orf, "OLYMPUS IMAGING CORP.", rggb, false},
        {"RW2", rw2_file(s12), RawFormat::Rw2, "Panasonic", rggb, false},
        {"CR2", cr2_file(s14), RawFormat::Cr2, "Canon", rggb, true},
        // The header gives no bit depth: LibRaw takes 12 bits, and larger samples would be damage.
        {"RAF, Bayer", raf_file(s12, false), RawFormat::Raf, "FUJIFILM", rggb, true},
        {"RAF, X-Trans", raf_file(s12, true), RawFormat::Raf, "FUJIFILM", Cfa::xtrans(), true},
    };
}

}  // namespace zorva_raw_test
