/*
 * Checks sniff() and tiff_is_raw() in three ways: short hand-built byte strings, synthetic TIFF
 * directory trees, and real files written by command-line tools. The first two need nothing
 * outside the process, while the last runs external programs in a temporary directory. Most tests
 * are tables: each row gives a label, the input and the expected format, and a loop prints the
 * label when a row fails. Small builders at the top produce the inputs, so that a row shows just
 * the bytes that matter to it. Tables mix accepted inputs with near misses, which pins down both
 * what is recognised and where recognition stops.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools.h"
#include "zorva/codecs/sniff.h"

namespace zorva::codecs {
namespace {

using sniff::Format;
using test::Bytes;

using namespace std::string_view_literals;

using test::text_bytes;
// Zero-fills up to n bytes for formats that need a minimum length. Taking the larger of n and the
// current size means that text longer than n is never cut. For example, padded("BM", 26) gives the
// two letters and 24 zero bytes.
Bytes padded(std::string_view s, std::size_t n) {
    Bytes b = text_bytes(s);
    b.resize(std::max(n, b.size()), 0);
    return b;
}

// Turns a result into text so that a failed comparison prints a format name, or "none" when
// nothing was recognised.
std::string show(std::optional<Format> f) { return f ? std::string(sniff::name(*f)) : "none"; }

// An "ftyp" box of the declared size with these brands (major first; minor version 0).
Bytes ftyp(std::uint32_t declared, std::string major, std::vector<std::string> compatible, std::size_t total = 0) {
    // The box size is stored big-endian, as in every ISO media box. It is written exactly as given
    // and not checked against the real length, which lets tests build boxes that misstate their
    // size.
    Bytes b{static_cast<std::uint8_t>(declared >> 24), static_cast<std::uint8_t>(declared >> 16),
            static_cast<std::uint8_t>(declared >> 8), static_cast<std::uint8_t>(declared)};
    for (char c : std::string("ftyp") + major) b.push_back(static_cast<std::uint8_t>(c));
    // After the size, the type and a four-letter major brand, 12 bytes are filled. Growing to 16
    // adds the zero minor version, so compatible brands start at byte 16.
    b.resize(16, 0);
    for (const auto& c : compatible) b.insert(b.end(), c.begin(), c.end());
    // Only ever lengthens the data, so the default total of 0 adds no padding.
    if (total > b.size()) b.resize(total, 0);
    return b;
}
Bytes boxed(std::string major, std::vector<std::string> compatible) {
    // The honest size: 16 bytes of fixed fields plus four per brand, so two compatible brands
    // declare 24.
    const auto declared = static_cast<std::uint32_t>(16 + 4 * compatible.size());
    return ftyp(declared, std::move(major), std::move(compatible));
}

// One table row, used by both the magic number and the brand tests. An empty expected value means
// that the bytes must not be recognised.
struct MagicCase {
    const char* what;
    Bytes bytes;
    std::optional<Format> expected;
};

TEST(Sniff, MagicNumberTable) {
    // Byte 14 is the low byte of the little-endian header size that follows the 14-byte BMP file
    // header. Sizes 40 and 12 must be accepted and 20 refused, so the letters "BM" alone are not
    // enough.
    Bytes bmp = padded("BM", 26);
    bmp[14] = 40;
    Bytes bmp_bad = bmp;
    bmp_bad[14] = 20;
    Bytes bmp_core = bmp;
    bmp_core[14] = 12;
    // The explicit lengths matter here: a plain C string would end at the zero byte after "8BPS"
    // and lose the version. Versions 1 and 2 are accepted, their neighbours 0 and 3 are not.
    Bytes psd1 = padded("8BPS\x00\x01"sv, 26), psd2 = padded("8BPS\x00\x02"sv, 26);
    Bytes psd0 = padded(std::string_view("8BPS\x00\x00", 6), 26), psd3 = padded(std::string_view("8BPS\x00\x03", 6), 26);

    const std::vector<MagicCase> cases = {
        {"empty", {}, std::nullopt},
        {"three JPEG bytes", {0xFF, 0xD8, 0xFF}, std::nullopt},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0x00}, Format::Jpeg},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, Format::Png},
        {"PNG cut short", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, std::nullopt},
        {"GIF87a", text_bytes("GIF87a"), Format::Gif},
        {"GIF89a", text_bytes("GIF89a"), Format::Gif},
        {"GIF88a", text_bytes("GIF88a"), std::nullopt},
        {"WebP", padded("RIFF\x10\x00\x00\x00WEBP"sv, 12), Format::WebP},
        {"RIFF WAVE", padded("RIFF\x10\x00\x00\x00WAVE"sv, 12), std::nullopt},
        {"JXL codestream", {0xFF, 0x0A, 0x00, 0x00}, Format::Jxl},
        {"JXL container", {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}, Format::Jxl},
        {"PSD", psd1, Format::Psd},
        {"PSB", psd2, Format::Psd},
        {"8BPS version 0", psd0, std::nullopt},
        {"8BPS version 3", psd3, std::nullopt},
        {"RAF", text_bytes("FUJIFILMCCD-RAW 0201"), Format::RawOther},
        {"MRW", {0x00, 'M', 'R', 'M'}, Format::RawOther},
        {"X3F", text_bytes("FOVb"), Format::RawOther},
        {"CRW", padded("II\x1a\x00\x00\x00HEAPCCDR"sv, 14), Format::RawOther},
        {"ORF IIRO", padded("IIRO", 16), Format::RawTiffLike},
        {"ORF IIRS", padded("IIRS", 16), Format::RawTiffLike},
        {"ORF MMOR", padded("MMOR", 16), Format::RawTiffLike},
        {"RW2", padded(std::string_view("IIU\x00", 4), 16), Format::RawTiffLike},
        {"BigTIFF LE", padded(std::string_view("II\x2B\x00", 4), 16), Format::Tiff},
        {"BigTIFF BE", padded(std::string_view("MM\x00\x2B", 4), 16), Format::Tiff},
        {"BMP", bmp, Format::Bmp},
        {"OS/2 BMP", bmp_core, Format::Bmp},
        {"BMP header size 20", bmp_bad, std::nullopt},
        {"BMP shorter than 26", Bytes(bmp.begin(), bmp.begin() + 25), std::nullopt},
        {"text", text_bytes("hello world"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(sniff::sniff(c.bytes)), show(c.expected)) << c.what;
    }
}

TEST(Sniff, BrandGroups) {
    // Rows with several brands fix the order of precedence: "crx " wins over avif, and avif wins
    // over mif1, wherever they stand in the list. The last two rows differ only in declared size.
    // Bytes 16 to 19 hold mp41 and 20 to 23 hold heic, so a size of 20 shuts heic out and 24 lets
    // it in.
    const std::vector<MagicCase> cases = {
        {"heic", boxed("heic", {"mif1", "heic"}), Format::Heif},
        {"heix", boxed("heix", {}), Format::Heif},
        {"mif1 only", boxed("mif1", {"miaf"}), Format::Heif},
        {"msf1 compatible", boxed("isom", {"msf1"}), Format::Heif},
        {"hevc", boxed("hevc", {}), Format::Heif},
        {"avif over mif1", boxed("mif1", {"mif1", "avif"}), Format::Avif},
        {"avis", boxed("avis", {"msf1"}), Format::Avif},
        {"crx anywhere", boxed("isom", {"mif1", "avif", "crx "}), Format::RawOther},
        {"jxl", boxed("jxl ", {}), Format::Jxl},
        {"video", boxed("isom", {"isom", "mp41"}), std::nullopt},
        {"declared size 0: major only", ftyp(0, "isom", {"heic"}, 24), std::nullopt},
        {"declared size 1: major only", ftyp(1, "heic", {"isom"}, 24), Format::Heif},
        {"brand past the declared end", ftyp(20, "isom", {"mp41", "heic"}), std::nullopt},
        {"brand within the declared end", ftyp(24, "isom", {"mp41", "heic"}), Format::Heif},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(sniff::sniff(c.bytes)), show(c.expected)) << c.what;
    }

    // The brand scan stops at byte 4,096: a brand ending at 4,096 counts, one past it not.
    Bytes at_end = ftyp(8192, "isom", {}, 8192);
    // The brand fills bytes 4092 to 4095. The box declares 8,192 bytes, so the scan limit decides
    // the outcome here, not the box size.
    std::memcpy(at_end.data() + 4092, "heic", 4);
    EXPECT_EQ(sniff::sniff(at_end), Format::Heif);
    Bytes past = ftyp(8192, "isom", {}, 8192);
    std::memcpy(past.data() + 4096, "heic", 4);
    EXPECT_EQ(sniff::sniff(past), std::nullopt);
}

// ---- rendered TIFF or camera raw

using test::ascii;
using test::ifd_refs;
using test::longs;
using test::shorts;
using test::TiffEntry;

// A small IFD with nothing that marks it as raw: 8 by 8 pixels, uncompressed, RGB, three samples.
// Other cases build on it, so adding a raw mark here would break their expected results.
std::vector<TiffEntry> rendered_ifd() {
    return {longs(256, {8}), longs(257, {8}), shorts(259, {1}), shorts(262, {2}), shorts(277, {3})};
}

TEST(TiffIsRaw, Rules) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool raw;
    };
    Bytes cr2 = test::tiff_stream(true, {rendered_ifd()});
    // Puts the signature straight after the eight-byte TIFF header. The IFD carries no raw mark of
    // its own, so the expected true rests on these bytes.
    cr2.insert(cr2.begin() + 8, {'C', 'R', 2, 0, 0, 0, 0, 0});
    // Only the make varies between calls, which shows that the same tags count as raw for one
    // maker and not for another. The pattern string needs its explicit length because it begins
    // with a zero byte.
    const auto sony_cfa = [](std::string make) {
        return test::tiff_stream(true, {{ascii(271, make), shorts(259, {7}), shorts(262, {6}), shorts(277, {3}),
                                         TiffEntry{33422, 1, {}, std::string("\x00\x01\x01\x02", 4), {}}}});
    };
    // A chain of sub-IFDs: IFD k points at IFD k + 1; the last one has DNGVersion.
    const auto chain = [](int length) {
        std::vector<std::vector<TiffEntry>> ifds;
        // IFDs 0 to length - 1 hold nothing but a pointer to the next. With length 15 the marked
        // IFD is the 16th and is still reached; with 16 it is the 17th and is not.
        for (int k = 0; k < length; ++k) ifds.push_back({ifd_refs(330, {k + 1})});
        ifds.push_back({TiffEntry{50706, 1, {}, std::string("\x01\x04\x00\x00", 4), {}}});
        return test::tiff_stream(true, ifds);
    };

    // Damaged input must count as not raw instead of failing. In "IFD offset outside the file" the
    // header points to byte 65,535 of an eight-byte file, and the expected answer is still plain
    // TIFF.
    const std::vector<Case> cases = {
        {"rendered, little-endian", test::tiff_stream(true, {rendered_ifd()}), false},
        {"rendered, big-endian", test::tiff_stream(false, {rendered_ifd()}), false},
        {"CR2 signature", cr2, true},
        {"DNGVersion in IFD0", test::tiff_stream(false, {{TiffEntry{50706, 1, {}, std::string("\x01\x04\x00\x00", 4), {}}}}), true},
        {"tag 0x7000", test::tiff_stream(true, {{shorts(28672, {1})}}), true},
        {"raw compression 34713", test::tiff_stream(true, {{shorts(259, {34713})}}), true},
        {"raw compression 65535 as LONG", test::tiff_stream(true, {{longs(259, {65535})}}), true},
        {"CFA photometric in a sub-IFD", test::tiff_stream(true, {{ifd_refs(330, {1})}, {shorts(262, {32803})}}), true},
        {"LinearRaw in the second of two sub-IFDs",
         test::tiff_stream(false, {{ifd_refs(330, {1, 2})}, rendered_ifd(), {shorts(262, {34892})}}), true},
        {"Sony YCbCr CFA", sony_cfa("SONY"), true},
        {"Sony make in lower case", sony_cfa("sony dsc"), true},
        {"the same IFD from Nikon", sony_cfa("NIKON"), false},
        {"chain of 15 sub-IFDs (16 IFDs)", chain(15), true},
        {"chain of 16 sub-IFDs (17 IFDs)", chain(16), false},
        {"next-IFD chain not followed", [] {
             Bytes b = test::tiff_stream(true, {rendered_ifd(), {shorts(262, {32803})}});
             // Link IFD0's next pointer to IFD1.
             const std::size_t next_at = 8 + 2 + 12 * rendered_ifd().size();
             // The five entries put the next pointer at 8 + 2 + 60 = 70, and IFD1 follows at 74.
             // This holds because each value fits inside its entry, leaving no separate data
             // between the two IFDs.
             const std::uint32_t ifd1 = static_cast<std::uint32_t>(next_at + 4);
             // Written low byte first to match the little-endian stream.
             for (int i = 0; i < 4; ++i) b[next_at + i] = static_cast<std::uint8_t>(ifd1 >> (8 * i));
             return b;
         }(), false},
        {"IFD offset outside the file", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, false},
        {"sub-IFD list outside the file", test::tiff_stream(true, {{TiffEntry{330, 4, {0xFFFFFF00u, 8u}, {}, {}}}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff::tiff_is_raw(c.bytes), c.raw) << c.what;
        // Checks that sniff() agrees with the raw test on the same bytes: it must name one of the
        // two TIFF formats, even for damaged files.
        EXPECT_EQ(sniff::sniff(c.bytes), c.raw ? Format::RawTiffLike : Format::Tiff) << c.what;
    }
}

TEST(TiffIsRaw, HostileSubIfdsStayBounded) {
    // Every IFD lists itself eight times, many times over: the walk still ends after 16 IFDs.
    std::vector<TiffEntry> entries;
    // This makes 2,000 pointers back to IFD0. If each were followed without a limit, every visit
    // would queue 2,000 more.
    for (int k = 0; k < 200; ++k) entries.push_back(ifd_refs(330, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(sniff::tiff_is_raw(test::tiff_stream(true, {entries})));
}

TEST(Sniff, RawProbeSeamDecidesClassicTiff) {
    const Bytes tiff = test::tiff_stream(true, {rendered_ifd()});
    EXPECT_EQ(sniff::sniff(tiff), Format::Tiff);
    // The same bytes gave Tiff one line earlier, so the changed answer can come only from the
    // probe passed in.
    EXPECT_EQ(sniff::sniff(tiff, [](sniff::Bytes) { return true; }), Format::RawTiffLike);
    // Only classic TIFF asks the probe.
    EXPECT_EQ(sniff::sniff(padded(std::string_view("II\x2B\x00", 4), 16), [](sniff::Bytes) { return true; }), Format::Tiff);
}

// ---- real files made by other programs

struct MadeByTool {
    const char* what;
    std::string command;  // {in} is a PNG, {out} the file to make
    // Name inside the temporary directory. Where the command has no format prefix or option, the
    // extension tells the tool what to write.
    std::string file;
    Format expected;
};

TEST(Sniff, FilesMadeByOtherPrograms) {
    for (const char* tool : {"convert", "cwebp", "cjxl", "heif-enc", "exiftool"}) test::require_tool(tool);
    test::TempDir dir;
    const auto png = dir / "in.png";
    // Every row converts this one picture, so the test stops here if it cannot be made.
    ASSERT_EQ(test::run("convert -size 64x48 plasma:fractal -seed 7 " + test::shell_quote(png)).status, 0);

    // The last two rows form a pair: a DNGVersion tag alone turns a converted TIFF into raw, while
    // a Sony make and model without other raw marks do not.
    const std::vector<MadeByTool> made = {
        {"JPEG", "convert {in} {out}", "a.jpg", Format::Jpeg},
        {"PNG", "convert {in} {out}", "a.png", Format::Png},
        {"GIF", "convert {in} {out}", "a.gif", Format::Gif},
        {"BMP (v5 header)", "convert {in} {out}", "a.bmp", Format::Bmp},
        {"BMP (v3 header)", "convert {in} BMP3:{out}", "b.bmp", Format::Bmp},
        {"BMP (OS/2 header)", "convert {in} BMP2:{out}", "c.bmp", Format::Bmp},
        {"TIFF little-endian", "convert {in} -endian LSB {out}", "a.tif", Format::Tiff},
        {"TIFF big-endian", "convert {in} -endian MSB {out}", "b.tif", Format::Tiff},
        {"BigTIFF", "convert {in} TIFF64:{out}", "c.tif", Format::Tiff},
        {"PSD", "convert {in} {out}", "a.psd", Format::Psd},
        {"WebP", "cwebp -quiet {in} -o {out}", "a.webp", Format::WebP},
        {"JPEG XL codestream", "cjxl --quiet --container=0 {in} {out}", "a.jxl", Format::Jxl},
        {"JPEG XL container", "cjxl --quiet --container=1 {in} {out}", "b.jxl", Format::Jxl},
        {"HEIF", "heif-enc {in} -o {out}", "a.heic", Format::Heif},
        {"AVIF", "heif-enc -A -p chroma=422 {in} -o {out}", "a.avif", Format::Avif},
        {"TIFF marked as DNG by exiftool",
         "convert {in} {out} && exiftool -q -overwrite_original -DNGVersion=1.4.0.0 {out}", "d.tif",
         Format::RawTiffLike},
        {"TIFF with a camera make is still rendered",
         "convert {in} {out} && exiftool -q -overwrite_original -Make=SONY -Model=ILCE-7 {out}", "e.tif", Format::Tiff},
    };
    for (const auto& m : made) {
        const auto out = dir / m.file;
        std::string cmd = m.command;
        // Each pass replaces one placeholder until none is left. Paths are quoted for the shell as
        // they go in.
        for (std::size_t p; (p = cmd.find("{in}")) != std::string::npos;) cmd.replace(p, 4, test::shell_quote(png));
        for (std::size_t p; (p = cmd.find("{out}")) != std::string::npos;) cmd.replace(p, 5, test::shell_quote(out));
        const auto r = test::run(cmd);
        // A failed command leaves no dependable file to sniff, so the test ends here and prints
        // the full command and its output.
        ASSERT_EQ(r.status, 0) << m.what << ": " << cmd << "\n" << r.output;
        EXPECT_EQ(show(sniff::sniff(test::read_file(out))), show(m.expected)) << m.what;
    }
}

}  // namespace
}  // namespace zorva::codecs
