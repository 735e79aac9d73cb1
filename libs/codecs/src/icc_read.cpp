/*
 * Reads an ICC profile into a small description: its text, its data colour space and, where the
 * profile is simple enough, a matrix with three curves or a single grey curve. The engine opens
 * the profile and locates the tags, but curves and text are parsed here from the raw tag bytes.
 * Every length and offset found in those bytes is checked with has() before the bytes behind it
 * are read. A missing or odd tag lowers the detail of the result, while a profile that doesn't
 * open, or an exception, gives nullopt.
 */
#include <cmath>
#include <string_view>
#include <vector>

#include "lcms.h"
#include "zorva/base/unicode.h"
#include "zorva/codecs/icc.h"

namespace zorva::codecs::icc {

namespace {

// Does no bounds check, like be16 and s15 below: callers first prove the range with has().
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
// Signed fixed point with 16 fraction bits. The cast to int32 carries the sign: 0x00018000 gives
// 1.5 and 0xFFFF0000 gives -1.
float s15(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(be32(b, at))) / 65536.0);
}
// Subtracts instead of adding `at + len`, so huge values from the file can't wrap round. The first
// test keeps the subtraction from going below zero.
bool has(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t len) {
    return at <= b.size() && len <= b.size() - at;
}

using base::append_utf8;

// UTF-16 big-endian to UTF-8; a lone surrogate becomes U+FFFD.
std::string from_utf16be(std::span<const std::uint8_t> b) {
    std::string out;
    // An odd last byte is ignored.
    const std::size_t units = b.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = be16(b, 2 * i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t lo = be16(b, 2 * i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Ten bits come from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra ++i steps over the low half just used.
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : u);
    }
    return out;
}

// Bytes meant as ASCII; anything that is not valid UTF-8 has its high bytes replaced.
std::string from_ascii(std::span<const std::uint8_t> b) {
    std::string s(b.begin(), b.end());
    // Validity is judged for the whole string, so one bad sequence causes all bytes from 0x80 up
    // to be replaced, one U+FFFD for each.
    if (base::is_valid_utf8(s)) return s;
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            append_utf8(out, 0xFFFD);
        }
    }
    return out;
}

// Trailing NULs off, then Unicode white space off both ends; empty gives none.
std::optional<std::string> clean(std::string s) {
    while (!s.empty() && s.back() == '\0') s.pop_back();
    // Decode to code points just far enough to trim the ends.
    std::u32string cps;
    // Byte offset at which each code point begins, kept in step with `cps` so that the trimmed
    // range can be cut from the original bytes.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte alone gives the length. That suffices because both text readers above
        // return valid UTF-8.
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        cps.push_back(cp);
        starts.push_back(i);
        i += len;
    }
    std::size_t first = 0, last = cps.size();
    while (first < last && base::is_white_space(cps[first])) ++first;
    while (last > first && base::is_white_space(cps[last - 1])) --last;
    if (first == last) return std::nullopt;
    const std::size_t from = starts[first];
    // `last` is one past the final kept code point, so its start is the end of the kept bytes. For
    // the bytes 20 C3 A9 20 the starts are 0, 1 and 3, first is 1 and last is 2, and bytes 1 to 3
    // remain.
    const std::size_t to = last < starts.size() ? starts[last] : s.size();
    return s.substr(from, to - from);
}

std::optional<std::vector<std::uint8_t>> raw_tag(cmsHPROFILE p, cmsTagSignature sig) {
    if (!cmsIsTag(p, sig)) return std::nullopt;
    // With no buffer the engine only reports the tag's size. The second call must then deliver
    // exactly that many bytes.
    const cmsUInt32Number size = cmsReadRawTag(p, sig, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> out(size);
    if (cmsReadRawTag(p, sig, out.data(), size) != size) return std::nullopt;
    return out;
}

std::optional<space::Trc> curve_of(cmsHPROFILE p, cmsTagSignature sig) {
    const auto tag = raw_tag(p, sig);
    if (!tag) return std::nullopt;
    auto c = curve_from_tag(*tag);
    if (!c || !c->is_valid()) return std::nullopt;
    return c;
}

std::optional<std::array<double, 3>> colorant(cmsHPROFILE p, cmsTagSignature sig) {
    // The engine owns the returned structure, so the three values are copied out and nothing is
    // freed here.
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, sig));
    if (!xyz) return std::nullopt;
    // A colorant of practically zero is treated like an absent one.
    const bool zero = std::fabs(xyz->X) < 0.0001 && std::fabs(xyz->Y) < 0.0001 && std::fabs(xyz->Z) < 0.0001;
    if (zero) return std::nullopt;
    return std::array<double, 3>{xyz->X, xyz->Y, xyz->Z};
}

IccKind matrix_kind(cmsHPROFILE p) {
    // Stays at its default until all checks pass, so an early return hands back a kind without the
    // Matrix tag, which parse() tests for.
    IccKind kind;
    const auto r = colorant(p, cmsSigRedColorantTag);
    const auto g = colorant(p, cmsSigGreenColorantTag);
    const auto b = colorant(p, cmsSigBlueColorantTag);
    if (!r || !g || !b || cmsGetPCS(p) != cmsSigXYZData) return kind;
    // Listed row by row, which makes the red, green and blue colorants the columns; multiplying by
    // linear RGB then gives XYZ.
    const color::Mat3 m{{(*r)[0], (*g)[0], (*b)[0], (*r)[1], (*g)[1], (*b)[1], (*r)[2], (*g)[2], (*b)[2]}};
    // Written as a negated comparison so that a NaN determinant is refused along with a nearly
    // singular matrix.
    if (!(std::fabs(m.det()) > 1e-6)) return kind;
    const auto cr = curve_of(p, cmsSigRedTRCTag);
    const auto cg = curve_of(p, cmsSigGreenTRCTag);
    const auto cb = curve_of(p, cmsSigBlueTRCTag);
    if (!cr || !cg || !cb) return kind;
    kind.tag = IccKind::Tag::Matrix;
    kind.curves = {*cr, *cg, *cb};
    kind.to_xyz_d50 = m;
    return kind;
}

IccKind grey_kind(cmsHPROFILE p) {
    IccKind kind;
    // With a lookup table present the grey curve alone may not describe the profile, so it isn't
    // reduced to one.
    if (cmsIsTag(p, cmsSigAToB0Tag) || cmsIsTag(p, cmsSigAToB1Tag)) return kind;
    const auto c = curve_of(p, cmsSigGrayTRCTag);
    if (!c) return kind;
    kind.tag = IccKind::Tag::Grey;
    kind.curve = *c;
    return kind;
}

}  // namespace

std::optional<space::Trc> curve_from_tag(std::span<const std::uint8_t> t) {
    // Twelve bytes cover the signature, the reserved word and the count or function number that
    // both curve types need.
    if (!has(t, 0, 12)) return std::nullopt;
    const std::string_view type(reinterpret_cast<const char*>(t.data()), 4);
    if (type == "curv") {
        const std::uint32_t n = be32(t, 8);
        // The product is taken in 64 bits: a count of 0x80000000 would double to 0 in 32. Passing
        // this check also bounds the allocation below by the tag's own size.
        if (!has(t, 12, 2 * std::uint64_t{n})) return std::nullopt;
        if (n == 0) return space::Trc::linear();
        // A single entry is a gamma with 8 fraction bits, not a sample: 0x0233 is 563 / 256, about
        // 2.2.
        if (n == 1) return space::Trc::gamma_of(static_cast<float>(be16(t, 12)) / 256.0f);
        std::vector<std::uint16_t> entries(n);
        for (std::uint32_t i = 0; i < n; ++i) entries[i] = be16(t, 12 + 2 * std::size_t{i});
        return space::Trc::sampled(std::move(entries));
    }
    if (type == "para") {
        // Parameter count for each function number; number 3 has 5 parameters and so needs 20
        // bytes after the first 12.
        static constexpr std::size_t counts[] = {1, 3, 4, 5, 7};
        const std::uint16_t fn = be16(t, 8);
        if (fn > 4) return std::nullopt;
        const std::size_t n = counts[fn];
        if (!has(t, 12, 4 * n)) return std::nullopt;
        std::vector<float> params(n);
        for (std::size_t i = 0; i < n; ++i) params[i] = s15(t, 12 + 4 * i);
        return space::Trc::parametric(std::move(params));
    }
    return std::nullopt;
}

std::optional<std::string> text_from_tag(std::span<const std::uint8_t> t) {
    if (!has(t, 0, 8)) return std::nullopt;
    const std::string_view type(reinterpret_cast<const char*>(t.data()), 4);
    if (type == "text") return from_ascii(t.subspan(8));
    if (type == "mluc") {
        if (!has(t, 0, 16)) return std::nullopt;
        const std::uint32_t records = be32(t, 8);
        const std::uint32_t record_size = be32(t, 12);
        // Just the first record is used, whatever its language. It starts at byte 16, with its
        // text length at 20 and offset at 24; larger records are accepted since their extra bytes
        // aren't read.
        if (records == 0 || record_size < 12 || !has(t, 16, 12)) return std::nullopt;
        const std::uint32_t len = be32(t, 20);
        const std::uint32_t at = be32(t, 24);
        // The offset counts from the start of the tag, not from the end of the records.
        if (!has(t, at, len)) return std::nullopt;
        return from_utf16be(t.subspan(at, len));
    }
    if (type == "desc") {
        if (!has(t, 8, 4)) return std::nullopt;
        const std::uint32_t ascii_len = be32(t, 8);
        if (!has(t, 12, ascii_len)) return std::nullopt;
        std::string ascii = from_ascii(t.subspan(12, ascii_len));
        // Unicode part: language code, count in characters, then UTF-16BE.
        const std::uint64_t u = 12 + std::uint64_t{ascii_len};
        // The Unicode text is optional: if it is absent, cut off or empty, the ASCII text is
        // returned. With an ASCII length of 5 this part starts at 17, its count is at 21 and its
        // text at 25.
        if (has(t, u, 8)) {
            const std::uint32_t chars = be32(t, static_cast<std::size_t>(u + 4));
            if (chars > 0 && has(t, u + 8, 2 * std::uint64_t{chars})) {
                std::string unicode = from_utf16be(t.subspan(static_cast<std::size_t>(u + 8), 2 * std::size_t{chars}));
                while (!unicode.empty() && unicode.back() == '\0') unicode.pop_back();
                if (!unicode.empty()) return unicode;
            }
        }
        return ascii;
    }
    return std::nullopt;
}

std::optional<IccInfo> parse(std::span<const std::uint8_t> bytes) {
    try {
        const lcms::Context ctx = lcms::new_context();
        const lcms::Profile p = lcms::open(ctx.get(), bytes);
        if (!p) return std::nullopt;

        IccInfo info;
        if (const auto tag = raw_tag(p.get(), cmsSigProfileDescriptionTag)) {
            // Both steps can give none, and the profile is still accepted, just without a
            // description.
            if (auto text = text_from_tag(*tag)) info.description = clean(std::move(*text));
        }
        switch (cmsGetColorSpace(p.get())) {
            case cmsSigRgbData:
                info.data_space = IccDataSpace::Rgb;
                info.kind = matrix_kind(p.get());
                // Recognition needs the matrix, so an RGB profile of another kind gets no named
                // space.
                if (info.kind.tag == IccKind::Tag::Matrix) info.named = space::recognize(info.kind.to_xyz_d50);
                break;
            case cmsSigGrayData:
                info.data_space = IccDataSpace::Grey;
                info.kind = grey_kind(p.get());
                break;
            case cmsSigCmykData:
                info.data_space = IccDataSpace::Cmyk;
                break;
            default:
                info.data_space = IccDataSpace::Other;
                break;
        }
        return info;
    } catch (...) {
        // A failure inside the engine's reader or our own allocation: not a usable profile.
        return std::nullopt;
    }
}

}  // namespace zorva::codecs::icc
