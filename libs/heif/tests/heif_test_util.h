// Shared test helpers: a fresh temporary folder, oracle programs, a bit writer for parameter
// sets, and a small writer of HEIF files (items, properties, references, idat or mdat).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "python_session.h"
#include "shared_tools.h"
#include "zorva/heif/decode.h"

namespace zorva::heif::test {

using Bytes = std::vector<std::uint8_t>;

using zorva_test::read_file;
using zorva_test::require_tool;
using zorva_test::run;
using zorva_test::RunResult;
using zorva_test::TempDir;
using zorva_test::write_file;

inline std::string q(const std::filesystem::path& p) { return zorva_test::shell_quote(p); }

// Our 16-bit output as a PAM file, for the comparison script.
inline void write_pam(const std::filesystem::path& p, const Decoded& d) {
    const int c = d.has_alpha ? 4 : 3;
    std::ofstream o(p, std::ios::binary);
    o << "P7\nWIDTH " << d.width << "\nHEIGHT " << d.height << "\nDEPTH " << c << "\nMAXVAL 65535\nTUPLTYPE "
      << (c == 4 ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    std::string body(d.pixels.size() * 2, '\0');
    for (std::size_t i = 0; i < d.pixels.size(); ++i) {
        // PAM stores samples wider than 8 bits with the high byte first, whatever the byte order
        // of the machine.
        body[2 * i] = static_cast<char>(d.pixels[i] >> 8);
        body[2 * i + 1] = static_cast<char>(d.pixels[i] & 255);
    }
    o << body;
}

// The largest difference in 8-bit steps between our decode and a PNG (compare.py).
// Every comparison goes to one Python session: a start cost more than a comparison.
inline double max_difference(zorva_test::PythonSession& python, const std::filesystem::path& pam,
                             const std::filesystem::path& png) {
    std::string out;
    // A failed script run returns a huge difference, so a test that checks for a small one fails
    // instead of passing by accident.
    if (!python.run(std::string(ZORVA_TEST_DIR) + "/compare.py", q(pam) + " " + q(png), out)) return 1e9;
    return std::stod(out);
}
// The same comparison through the shared Python session, for tests that hold none of their own.
inline double max_difference(const std::filesystem::path& pam, const std::filesystem::path& png) {
    return max_difference(zorva_test::shared_python(), pam, png);
}

// ---- bits and bytes

class BitWriter {
public:
    // Writes the low n bits of v, highest first, the order in which the parser's Bits reads them.
    // With n = 0 nothing is written.
    void bits(std::uint64_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) bit((v >> i) & 1);
    }
    void bit(bool b) {
        // A zero byte is added at each byte boundary, so clear bits need no write and an
        // unfinished last byte is already padded with zeros.
        if (pos_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (pos_ % 8));
        ++pos_;
    }
    // The inverse of Bits::ue: v = 4 gives x = 5, binary 101, so two zeros are written and then
    // 101. The addition is done in 64 bits so that the largest v does not wrap.
    void ue(std::uint32_t v) {
        const std::uint64_t x = std::uint64_t{v} + 1;
        unsigned len = 0;
        while ((x >> len) > 1) ++len;
        bits(0, len);
        bits(x, len + 1);
    }
    // rbsp_stop_one_bit and alignment.
    Bytes finish() {
        // The stop bit is enough, as the rest of the byte is already zero. It is added to the
        // stored bytes, so finish should be called once, after the last field.
        bit(true);
        return bytes_;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t pos_ = 0;
};

// The choices a test can make about an SPS. The defaults describe a 64 x 48 picture in 4:2:0 with
// no optional parts.
struct SpsFields {
    std::uint32_t width = 64, height = 48;
    // Written in three bits; 7 is a value that sps_size refuses.
    std::uint32_t sub_layers_minus1 = 0;
    std::uint32_t chroma = 1;
    bool window = false;
    std::uint32_t short_term_sets = 0;
    std::uint32_t pics_in_set = 0;  // of every short-term set (all negative)
    bool long_term = false;
    // Used only with long_term set. read_signal refuses more than 32.
    std::uint32_t long_term_count = 0;
    std::optional<bool> vui_full_range;  // none: no VUI
    // Matters only when a VUI is written; without it, neither the range flag nor the description
    // is stored.
    bool video_signal = true;
    // Primaries, transfer and matrix codes, one byte each.
    std::optional<std::array<std::uint8_t, 3>> description;
};

// An SPS NAL unit (header 0x42 0x01) with the given fields; emulation prevention is not
// needed for the values the tests use.
inline Bytes sps_nal(const SpsFields& f) {
    BitWriter b;
    b.bits(0, 4);
    b.bits(f.sub_layers_minus1, 3);
    b.bit(true);
    // This and the next three writes make up 96 bits, the 88 + 8 that skip_profile_tier_level
    // passes over.
    b.bits(0, 32);
    b.bits(0x60000000, 32);  // general profile flags, not looked at
    b.bits(0, 24);
    b.bits(90, 8);  // general_level_idc
    const std::uint32_t m = f.sub_layers_minus1 > 7 ? 7 : f.sub_layers_minus1;
    // Each sub-layer is marked as having a level but no profile, so 8 bits per sub-layer follow
    // the padding. With m = 1 that is 2 flag bits, 14 of padding and one level byte.
    if (m > 0) {
        for (std::uint32_t i = 0; i < m; ++i) {
            b.bit(false);
            b.bit(true);  // level present
        }
        b.bits(0, 2 * (8 - m));
        for (std::uint32_t i = 0; i < m; ++i) b.bits(90, 8);
    }
    b.ue(0);
    b.ue(f.chroma);
    if (f.chroma == 3) b.bit(false);
    b.ue(f.width);
    b.ue(f.height);
    b.bit(f.window);
    if (f.window) {
        b.ue(0);
        b.ue(0);
        b.ue(0);
        // The offsets come in the order left, right, top, bottom. In 4:2:0 they count in steps of
        // two luma rows, so 8 trims 16 rows from the bottom.
        b.ue(8);
    }
    b.ue(0);
    b.ue(0);
    b.ue(4);  // log2_max_pic_order_cnt_lsb_minus4
    // A set flag announces values for every sub-layer, so the loop below has to start at 0.
    b.bit(true);
    for (std::uint32_t i = 0; i <= m; ++i) {
        b.ue(1);
        b.ue(0);
        b.ue(0);
    }
    for (int i = 0; i < 6; ++i) b.ue(0);
    b.bit(false);  // scaling lists
    b.bits(0, 2);
    b.bit(false);  // pcm
    b.ue(f.short_term_sets);
    for (std::uint32_t s = 0; s < f.short_term_sets; ++s) {
        // The first set has no prediction flag; later ones clear it, so each set is written out in
        // full.
        if (s > 0) b.bit(false);
        // The count of negative pictures, followed by a count of 0 positive ones.
        b.ue(f.pics_in_set);
        b.ue(0);
        for (std::uint32_t k = 0; k < f.pics_in_set; ++k) {
            b.ue(0);
            b.bit(true);
        }
    }
    b.bit(f.long_term);
    if (f.long_term) {
        b.ue(f.long_term_count);
        for (std::uint32_t i = 0; i < f.long_term_count; ++i) {
            // Eight bits because the order count field above was written as 4, meaning 4 + 4,
            // followed by the one-bit flag.
            b.bits(0, 8);
            b.bit(false);
        }
    }
    b.bits(0, 2);
    b.bit(f.vui_full_range.has_value());
    if (f.vui_full_range) {
        b.bit(false);  // aspect ratio
        b.bit(false);  // overscan
        b.bit(f.video_signal);
        if (f.video_signal) {
            // The three-bit video format, which read_signal skips; 5 means unspecified.
            b.bits(5, 3);
            b.bit(*f.vui_full_range);
            b.bit(f.description.has_value());
            if (f.description) {
                for (const auto v : *f.description) b.bits(v, 8);
            }
        }
    }
    // The NAL type sits in the six bits below the top one: 0x42 >> 1 is 33, the SPS type.
    Bytes out{0x42, 0x01};
    const Bytes rbsp = b.finish();
    out.insert(out.end(), rbsp.begin(), rbsp.end());
    return out;
}

// n bytes of v, most significant first; bytes above its 64 bits are zero.
inline void be(Bytes& b, std::uint64_t v, int n) {
    // The test on i avoids a shift by 64 or more, which is undefined. It lets callers write long
    // runs of zeros, such as be(hdlr, 0, 12).
    for (int i = n - 1; i >= 0; --i) b.push_back(i < 8 ? static_cast<std::uint8_t>(v >> (8 * i)) : 0);
}
inline void text(Bytes& b, const std::string& s, bool nul = true) {
    b.insert(b.end(), s.begin(), s.end());
    if (nul) b.push_back(0);
}
// The size field counts its own four bytes and the four of the type, so a 4-byte payload gives 12.
// type must have exactly four characters.
inline Bytes box(const std::string& type, const Bytes& payload) {
    Bytes b;
    be(b, payload.size() + 8, 4);
    text(b, type, false);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
inline Bytes full_box(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& payload) {
    Bytes p;
    // The version takes the top byte and the flags the lower 24 bits, so flags must stay below
    // 0x1000000.
    be(p, (std::uint32_t{version} << 24) | flags, 4);
    p.insert(p.end(), payload.begin(), payload.end());
    return box(type, p);
}

// Builds a decoder configuration box around the given NAL units. chroma and depth go into the
// fixed header independently of the units, so a test can make the two disagree.
inline Bytes hvcc(std::uint8_t chroma, std::uint8_t depth, const std::vector<Bytes>& nals) {
    Bytes p{1, 0x01, 0x60, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 90, 0xf0, 0, 0xfc};
    p.push_back(static_cast<std::uint8_t>(0xfc | chroma));
    // Luma and chroma depth are stored minus 8 in the low three bits: 10 becomes 0xfa. depth must
    // be from 8 to 15.
    p.push_back(static_cast<std::uint8_t>(0xf8 | (depth - 8)));
    p.push_back(static_cast<std::uint8_t>(0xf8 | (depth - 8)));
    be(p, 0, 2);
    p.push_back(0x0f);  // length size 4
    p.push_back(nals.empty() ? 0 : 1);
    if (!nals.empty()) {
        // All units go into one array under type 33, SPS. Each has a two-byte length in front, so
        // none may exceed 65535 bytes.
        p.push_back(33);
        be(p, nals.size(), 2);
        for (const auto& n : nals) {
            be(p, n.size(), 2);
            p.insert(p.end(), n.begin(), n.end());
        }
    }
    return box("hvcC", p);
}
inline Bytes ispe(std::uint32_t w, std::uint32_t h) {
    Bytes p;
    be(p, w, 4);
    be(p, h, 4);
    return full_box("ispe", 0, 0, p);
}
inline Bytes nclx(std::uint16_t pr, std::uint16_t tr, std::uint16_t mx, bool full) {
    Bytes p;
    text(p, "nclx", false);
    be(p, pr, 2);
    be(p, tr, 2);
    be(p, mx, 2);
    // The full-range flag is the top bit of the last byte; the other seven are reserved.
    p.push_back(full ? 0x80 : 0);
    return box("colr", p);
}
inline Bytes prof(const Bytes& icc) {
    Bytes p;
    text(p, "prof", false);
    p.insert(p.end(), icc.begin(), icc.end());
    return box("colr", p);
}
inline Bytes auxc(const std::string& urn) {
    Bytes p;
    // Keeps the terminating NUL, because the type text in this box is NUL-terminated.
    text(p, urn);
    return full_box("auxC", 0, 0, p);
}
inline Bytes irot(std::uint8_t a) { return box("irot", Bytes{a}); }
inline Bytes imir(std::uint8_t a) { return box("imir", Bytes{a}); }
// Four fractions in file order: width, height, horizontal offset and vertical offset, each as
// numerator and denominator. Nothing is checked, so tests can write zero denominators or crops
// that do not fit.
inline Bytes clap(std::uint32_t wn, std::uint32_t wd, std::uint32_t hn, std::uint32_t hd, std::int32_t xn,
                  std::uint32_t xd, std::int32_t yn, std::uint32_t yd) {
    Bytes p;
    // The casts keep the two's complement bits, so an offset of -1 is written as ff ff ff ff.
    for (const std::uint32_t v : {wn, wd, hn, hd, static_cast<std::uint32_t>(xn), xd, static_cast<std::uint32_t>(yn), yd})
        be(p, v, 4);
    return box("clap", p);
}
// The flags byte of 0 announces 16-bit output sizes, matching the two-byte writes below. Rows and
// columns are stored minus 1, so both must be from 1 to 256.
inline Bytes grid_data(std::uint32_t rows, std::uint32_t cols, std::uint32_t w, std::uint32_t h) {
    Bytes p{0, 0, static_cast<std::uint8_t>(rows - 1), static_cast<std::uint8_t>(cols - 1)};
    be(p, w, 2);
    be(p, h, 2);
    return p;
}

// One item of the file to build. The id must fit in 16 bits, because most of the boxes in meta_box
// write it that way.
struct TestItem {
    std::uint32_t id = 1;
    std::string type = "hvc1";
    Bytes data;
    std::vector<Bytes> properties;  // whole property boxes
    // Places the data in the idat box inside meta instead of in mdat. This needs iloc_version 1 or
    // higher, as version 0 has no field to say so.
    bool in_idat = false;
    std::string content_type;  // of `mime` items
};

// One reference box: its type, the item it starts from and the items it points to, in the order
// written.
struct TestRef {
    std::string type;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

struct TestFile {
    std::uint32_t primary = 1;
    std::vector<TestItem> items;
    std::vector<TestRef> refs;
    int iloc_version = 1;
    // When false, build leaves out the meta box, for testing files that lack one.
    bool with_meta = true;
};

namespace detail {
// Builds the whole meta box. mdat_start is the offset in the file of the first payload byte of
// mdat, and item offsets are counted from there. Its value does not affect the size of the box,
// which build relies on.
inline Bytes meta_box(const TestFile& f, std::uint64_t mdat_start) {
    Bytes hdlr;
    be(hdlr, 0, 4);
    text(hdlr, "pict", false);
    be(hdlr, 0, 12);
    hdlr.push_back(0);
    Bytes pitm;
    be(pitm, f.primary, 2);
    Bytes iinf;
    be(iinf, f.items.size(), 2);
    for (const auto& it : f.items) {
        Bytes e;
        be(e, it.id, 2);
        be(e, 0, 2);
        text(e, it.type, false);
        text(e, "");
        if (it.type == "mime") text(e, it.content_type);
        const auto infe = full_box("infe", 2, 0, e);
        iinf.insert(iinf.end(), infe.begin(), infe.end());
    }
    // Two nibbles of 4 announce four-byte offsets and lengths, and the zero byte means no base
    // offset or extent index, so neither is written below.
    Bytes iloc{0x44, 0x00};
    // From version 2 on, the item count and ids in this box are four bytes wide.
    be(iloc, f.items.size(), f.iloc_version < 2 ? 2 : 4);
    Bytes idat;
    std::uint64_t mdat_at = mdat_start;
    for (const auto& it : f.items) {
        be(iloc, it.id, f.iloc_version < 2 ? 2 : 4);
        // The construction method: 1 makes the offset relative to idat, 0 to the start of the
        // file.
        if (f.iloc_version >= 1) be(iloc, it.in_idat ? 1 : 0, 2);
        // Data reference 0 means this same file; the next field says that the item has a single
        // extent.
        be(iloc, 0, 2);
        be(iloc, 1, 2);
        if (it.in_idat) {
            // The size before appending is the offset of this item's data within idat.
            be(iloc, idat.size(), 4);
            idat.insert(idat.end(), it.data.begin(), it.data.end());
        } else {
            be(iloc, mdat_at, 4);
            // Advances in item order, the same order in which build joins the data in mdat. The
            // two loops must stay in step.
            mdat_at += it.data.size();
        }
        be(iloc, it.data.size(), 4);
    }
    Bytes ipco, ipma;
    be(ipma, f.items.size(), 4);
    std::uint16_t next = 1;
    for (const auto& it : f.items) {
        be(ipma, it.id, 2);
        ipma.push_back(static_cast<std::uint8_t>(it.properties.size()));
        for (const auto& p : it.properties) {
            ipco.insert(ipco.end(), p.begin(), p.end());
            // The top bit marks the property as essential and the lower 15 hold its index, counted
            // from 1, so the first is 0x8001. Each property gets its own entry in ipco, even when
            // two items use equal ones.
            be(ipma, 0x8000 | next++, 2);
        }
    }
    Bytes iprp = box("ipco", ipco);
    // Flag 1 selects the two-byte associations written above.
    const auto ipma_box = full_box("ipma", 0, 1, ipma);
    iprp.insert(iprp.end(), ipma_box.begin(), ipma_box.end());
    Bytes iref;
    for (const auto& r : f.refs) {
        Bytes p;
        be(p, r.from, 2);
        be(p, r.to.size(), 2);
        for (const auto t : r.to) be(p, t, 2);
        const auto b = box(r.type, p);
        iref.insert(iref.end(), b.begin(), b.end());
    }
    Bytes m;
    for (const Bytes& b : {full_box("hdlr", 0, 0, hdlr), full_box("pitm", 0, 0, pitm), full_box("iinf", 0, 0, iinf),
                           full_box("iloc", static_cast<std::uint8_t>(f.iloc_version), 0, iloc), box("iprp", iprp),
                           full_box("iref", 0, 0, iref), box("idat", idat)})
        m.insert(m.end(), b.begin(), b.end());
    return full_box("meta", 0, 0, m);
}
}  // namespace detail

// Puts ftyp, the optional meta and mdat one after another.
inline Bytes build(const TestFile& f) {
    Bytes ftyp;
    text(ftyp, "heic", false);
    be(ftyp, 0, 4);
    text(ftyp, "mif1heic", false);
    Bytes out = box("ftyp", ftyp);
    Bytes mdat;
    for (const auto& it : f.items)
        if (!it.in_idat) mdat.insert(mdat.end(), it.data.begin(), it.data.end());
    if (f.with_meta) {
        // The offsets inside meta depend on its own size, so it is built twice: first with 0 to
        // measure it, then with the real position. The 8 stands for the mdat header. With the
        // 24-byte ftyp and a meta of 400 bytes, the data starts at 432.
        const std::size_t meta_size = detail::meta_box(f, 0).size();
        const auto meta = detail::meta_box(f, out.size() + meta_size + 8);
        out.insert(out.end(), meta.begin(), meta.end());
    }
    const auto m = box("mdat", mdat);
    out.insert(out.end(), m.begin(), m.end());
    return out;
}

// The coded pieces of a single-picture file made by heif-enc: its hvcC box and slice data.
struct Coded1 {
    Bytes hvcc_box;
    Bytes data;
    std::uint32_t width = 0, height = 0;
};

// The EXPECT checks record a failure without leaving the function, so each is followed by its own
// return, and the caller then gets an empty or partial result.
inline Coded1 extract(const Bytes& file) {
    Coded1 out;
    auto c = Container::open(file);
    EXPECT_TRUE(c.has_value());
    if (!c) return out;
    const auto props = c->properties(c->primary());
    EXPECT_TRUE(props && props->hvcc && props->ispe) << "expected a plain hvc1 primary item";
    if (!props || !props->hvcc || !props->ispe) return out;
    out.width = props->ispe->first;
    out.height = props->ispe->second;
    out.data = *c->data(c->primary());
    // Find the hvcC box's bytes: the first "hvcC" type whose size field fits.
    for (std::size_t i = 4; i + 4 <= file.size(); ++i) {
        if (file[i] == 'h' && file[i + 1] == 'v' && file[i + 2] == 'c' && file[i + 3] == 'C') {
            // The size field is the four bytes before the type, which is why the search starts at
            // 4.
            const std::size_t size = (std::size_t{file[i - 4]} << 24) | (std::size_t{file[i - 3]} << 16) |
                                     (std::size_t{file[i - 2]} << 8) | file[i - 1];
            // The four letters could also turn up inside other data. Such a match is passed over
            // when the number before it is too small for a box header or runs past the end of the
            // file.
            if (size >= 8 && i - 4 + size <= file.size()) {
                out.hvcc_box.assign(file.begin() + static_cast<std::ptrdiff_t>(i - 4),
                                    file.begin() + static_cast<std::ptrdiff_t>(i - 4 + size));
                break;
            }
        }
    }
    return out;
}

}  // namespace zorva::heif::test
