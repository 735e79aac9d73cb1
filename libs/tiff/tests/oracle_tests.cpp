// Files made by libtiff's tools and ImageMagick read as tiffdump reads them, and files we
// write pass tiffinfo and exiftool's validation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "tools.h"
#include "zorva/tiff/tiff.h"
#include "zorva/tiff/writer.h"

using namespace zorva::tiff;
using namespace zorva::tiff::test;
namespace fs = std::filesystem;

namespace {

// One entry line of tiffdump's output. The tag and type are numbers, so they compare directly with
// what our reader reports, while the values stay text until the expected type is known.
struct DumpEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::vector<std::string> values;  // as printed, up to an ellipsis
};

// One directory as printed. A next of 0 marks the end of the chain.
struct DumpIfd {
    std::uint64_t offset = 0;
    std::uint64_t next = 0;
    std::vector<DumpEntry> entries;
};

// Runs the tool and reads its output line by line. A directory line opens a new DumpIfd, an entry
// line is added to the latest one, and lines that match neither pattern are skipped. A failing
// tool is recorded but does not stop the function, so callers check that the result is not empty.
std::vector<DumpIfd> tiffdump(const fs::path& file) {
    const RunResult r = run("tiffdump " + quote(file));
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<DumpIfd> out;
    const std::regex dir(R"(^Directory \d+: offset (\d+) \(0x[0-9a-f]+\) next (\d+) )");
    // The groups are the text before the parentheses, the word inside them, the type code, the
    // count and everything after "<". "ImageWidth (256) SHORT (3) 1<40>" gives 256, type 3, count
    // 1 and "40>".
    const std::regex entry(R"(^(.*?) \((\w+)\) \w+ \((\d+)\) (\d+)<(.*)$)");
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, dir)) {
            out.push_back({std::stoull(m[1]), std::stoull(m[2]), {}});
        } else if (!out.empty() && std::regex_match(line, m, entry)) {
            DumpEntry e;
            // When the parentheses hold a hex number, the decimal tag is the text before them:
            // "65000 (0xfde8)" gives 65000, while "ImageWidth (256)" gives 256.
            const std::string tag = m[2].str().starts_with("0x") ? m[1].str() : m[2].str();
            e.tag = static_cast<std::uint16_t>(std::stoul(tag));
            e.type = static_cast<std::uint16_t>(std::stoul(m[3]));
            e.count = std::stoull(m[4]);
            std::string list = m[5];
            // The closing bracket has to go before the split into tokens, or a shortened list
            // would end in "...>" and miss the test for the ellipsis.
            if (!list.empty() && list.back() == '>') list.pop_back();
            std::istringstream tokens(list);
            for (std::string t; tokens >> t && t != "...";) e.values.push_back(t);
            out.back().entries.push_back(std::move(e));
        }
    }
    return out;
}

// Our reading of `file` agrees with tiffdump's: IFD positions and links, and each entry's
// tag, type, count and values.
void expect_same_as_tiffdump(const fs::path& file) {
    // An ASSERT in this helper leaves only the helper, so the calling test goes on to its next
    // file. The trace puts the file name into every failure reported from here.
    SCOPED_TRACE(file.string());
    const auto bytes = read_file(file);
    const auto tiff = Tiff::parse(bytes);
    ASSERT_TRUE(tiff.has_value()) << tiff.error().message();
    const auto dump = tiffdump(file);
    ASSERT_FALSE(dump.empty());
    // This is fatal because the loop indexes our IFDs by the dump's positions.
    ASSERT_EQ(tiff->ifds.size(), dump.size());
    for (std::size_t i = 0; i < dump.size(); ++i) {
        const Ifd& ifd = tiff->ifds[i];
        EXPECT_EQ(ifd.offset, dump[i].offset);
        // The link is derived from where our next IFD starts, and the last IFD must match a
        // printed link of 0. A chain that we cut short or read in another order shows up here.
        EXPECT_EQ(i + 1 < dump.size() ? tiff->ifds[i + 1].offset : 0u, dump[i].next);
        EXPECT_EQ(ifd.entries.size(), dump[i].entries.size());
        for (const DumpEntry& d : dump[i].entries) {
            SCOPED_TRACE("tag " + std::to_string(d.tag));
            const Entry* e = ifd.get(d.tag);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(type_code(e->value.type()), d.type);
            EXPECT_EQ(e->count(), d.count);
            // The dump's values were split at white space, which would break text apart, so
            // strings are compared by type and count only.
            if (e->value.type() == Type::Ascii) continue;
            // The dump may list fewer values than the count because of the ellipsis, so the
            // comparison ends with the shorter list.
            for (std::size_t k = 0; k < d.values.size() && k < e->value.size(); ++k) {
                const std::string& s = d.values[k];
                const auto type = e->value.type();
                if (type == Type::Rational || type == Type::SRational || type == Type::Float || type == Type::Double) {
                    const double got = e->value.get_f64(k).value_or(0.0);
                    // The tool prints a limited number of digits. The tolerance is 1e-5 for values
                    // up to 1 and relative above that: 300 may differ by 0.003.
                    EXPECT_NEAR(got, std::stod(s), 1e-5 * std::max(1.0, std::fabs(got))) << k;
                } else if (const auto i64 = e->value.get_i64(k)) {
                    // Base 0 lets strtoll take both decimal and 0x-prefixed tokens.
                    EXPECT_EQ(*i64, std::strtoll(s.c_str(), nullptr, 0)) << k;
                } else {
                    // Reached when the value has no signed 64-bit form, such as a LONG8 above the
                    // signed maximum. An empty optional never equals a number, so a value without
                    // any integer form fails here.
                    EXPECT_EQ(e->value.get_u64(k), std::strtoull(s.c_str(), nullptr, 0)) << k;
                }
            }
        }
    }
}

// The concatenated bytes of every chunk of the first IFD, tiles put back into rows.
std::vector<std::uint8_t> raster_of(std::span<const std::uint8_t> file, const ImageInfo& info, std::size_t pixel_bytes) {
    // The buffer starts as zeros, so pixels that no chunk covers stay 0 and show up when the
    // caller compares the whole raster.
    std::vector<std::uint8_t> out(std::size_t{info.width} * info.height * pixel_bytes);
    for (const Chunk& c : info.chunks(file.size())) {
        const auto data = chunk_bytes(file, c);
        EXPECT_TRUE(data.has_value());
        if (!data) continue;
        const std::size_t row_bytes = std::size_t{c.width} * pixel_bytes;
        // Rows below the picture are padding. With tiles of 16 rows and a height of 30, a tile at
        // y 16 gives 14 rows.
        for (std::uint32_t y = 0; y < c.height && c.y + y < info.height; ++y) {
            // Columns to the right of the picture are dropped too. At width 40 a 16-wide tile at x
            // 32 gives 8 pixels, 24 bytes for RGB, although its rows still lie 48 bytes apart in
            // the chunk.
            const std::size_t take = std::min<std::size_t>(c.width, info.width - c.x) * pixel_bytes;
            const std::size_t src = y * row_bytes;
            if (src + take > data->size()) break;
            std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(src), take,
                        out.begin() + static_cast<std::ptrdiff_t>(((c.y + y) * std::size_t{info.width} + c.x) * pixel_bytes));
        }
    }
    return out;
}

}  // namespace

// Makes one small picture, has tiffcp rewrite it in several layouts, and compares each result with
// the dump before looking at pixels. The convert, tiffcp and tiffdump programs must be runnable.
TEST(Oracle, FilesMadeByTiffcpAndImageMagick) {
    TempDir dir;
    const auto base = dir / "base.tif";
    ASSERT_EQ(run("convert -size 40x30 gradient:red-blue -depth 8 -define tiff:rows-per-strip=8 " + quote(base)).status, 0);
    // Between them the options cover compression, tiles, BigTIFF (-8) and big-endian order (-B).
    // Two copies combine BigTIFF or plain files with tiles, since offsets and counts are then
    // stored differently.
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"zip.tif", "-c zip"}, {"lzw.tif", "-c lzw"}, {"tiles.tif", "-c none -t -w 16 -l 16"},
        {"big.tif", "-8"},     {"bigtiles.tif", "-8 -c zip -t -w 16 -l 16"}, {"be.tif", "-B"},
    };
    for (const auto& [name, options] : copies)
        ASSERT_EQ(run("tiffcp " + options + " " + quote(base) + " " + quote(dir / name)).status, 0) << name;
    // Two inputs to one tiffcp call become two directories of the output, which is why pages.tif
    // must hold two IFDs.
    ASSERT_EQ(run("tiffcp " + quote(base) + " " + quote(dir / "lzw.tif") + " " + quote(dir / "pages.tif")).status, 0);
    ASSERT_EQ(run("convert -size 33x21 gradient: -depth 16 " + quote(dir / "gray16.tif")).status, 0);
    ASSERT_EQ(run("convert -size 33x21 plasma:fractal -seed 3 -compress zip " + quote(dir / "magick-zip.tif")).status, 0);

    for (const std::string name : {"base.tif", "zip.tif", "lzw.tif", "tiles.tif", "big.tif", "bigtiles.tif", "be.tif",
                                   "pages.tif", "gray16.tif", "magick-zip.tif"})
        expect_same_as_tiffdump(dir / name);

    const auto big = Tiff::parse(read_file(dir / "big.tif"));
    EXPECT_TRUE(big->bigtiff);
    EXPECT_EQ(Tiff::parse(read_file(dir / "be.tif"))->order, ByteOrder::Big);
    EXPECT_EQ(Tiff::parse(read_file(dir / "pages.tif"))->ifds.size(), 2u);

    // Uncompressed strips and tiles hold the pixels ImageMagick reads from the file.
    ASSERT_EQ(run("convert " + quote(base) + " -depth 8 rgb:" + quote(dir / "pixels.rgb")).status, 0);
    const auto pixels = read_file(dir / "pixels.rgb");
    // The rgb: output has no header, so its size is exactly 40 x 30 pixels of 3 bytes, 3600 in
    // all.
    ASSERT_EQ(pixels.size(), 40u * 30 * 3);
    // Samples of 8 bits have no byte order, so the big-endian copy must give the same raster as
    // the others.
    for (const std::string name : {"base.tif", "tiles.tif", "be.tif"}) {
        const auto file = read_file(dir / name);
        const auto tiff = Tiff::parse(file);
        const auto info = tiff->ifds[0].image();
        ASSERT_TRUE(info.has_value()) << name;
        EXPECT_EQ(info->width, 40u);
        EXPECT_EQ(info->height, 30u);
        EXPECT_EQ(info->samples, 3);
        EXPECT_EQ(raster_of(file, *info, 3), pixels) << name;
    }
    const auto tiles = Tiff::parse(read_file(dir / "tiles.tif"))->ifds[0].image();
    EXPECT_EQ(tiles->layout, Layout(Tiles{16, 16}));
    // Three tiles across (40 / 16 rounded up) and two down (30 / 16 rounded up) make 6. The
    // argument is a file size, here 1 MiB, far above the 4608 bytes that these tiles take.
    EXPECT_EQ(tiles->chunks(1 << 20).size(), 6u);
    // Compression code 8 is Deflate and, on the next line, 5 is LZW.
    EXPECT_EQ(Tiff::parse(read_file(dir / "zip.tif"))->ifds[0].image()->compression, 8);
    EXPECT_EQ(Tiff::parse(read_file(dir / "lzw.tif"))->ifds[0].image()->compression, 5);
}

TEST(Oracle, RealPictureFiles) {
    const fs::path root = fs::path(ZORVA_SOURCE_DIR) / "tests/data";
    std::vector<fs::path> files;
    for (const fs::path& folder : {root / "oiio-images/libtiffpic", root / "exif-samples/tiff"})
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".tif" || e.path().extension() == ".tiff") files.push_back(e.path());
    // Without a minimum, empty folders would let the test pass with nothing compared.
    ASSERT_GE(files.size(), 5u);
    // Directory iteration has no fixed order; sorting makes runs and their failure output
    // repeatable.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) expect_same_as_tiffdump(f);
}

namespace {

// A baseline RGB picture of w x h, 8 bits, with EXIF and GPS children.
IfdBuilder picture(std::uint32_t w, std::uint32_t h, bool tiled, bool with_gps = true) {
    IfdBuilder ifd;
    ifd.set(256, Value::Long{{w}}).set(257, Value::Long{{h}}).set(258, Value::Short{{8, 8, 8}});
    ifd.set(259, Value::Short{{1}}).set(262, Value::Short{{2}}).set(277, Value::Short{{3}});
    ifd.set(282, Value::Rational{{rational(300.0)}}).set(283, Value::Rational{{rational(300.0)}});
    // The resolution above is per inch (296 set to 2), and the samples of a pixel lie side by side
    // (284 set to 1).
    ifd.set(296, Value::Short{{2}}).set(284, Value::Short{{1}});
    ifd.set(271, Value::Ascii{"Kelvara"}).set(305, Value::Ascii{"zorva tests"});
    ifd.set(306, Value::Ascii{"2024:05:06 07:08:09"});
    // The colour depends on both coordinates, so a shifted or swapped row, strip or tile changes
    // the pixels. The casts wrap at 256: x 37, which occurs only in tile padding at the width used
    // below, gives 259 and is stored as 3.
    const auto pixel = [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                                           static_cast<std::uint8_t>((x ^ y) * 3)};
    };
    if (tiled) {
        TileData t{16, 16, {}};
        // Tiles are added left to right, then top to bottom, the order in which TIFF numbers them.
        // A 37 x 21 picture takes 3 x 2 tiles.
        for (std::uint32_t ty = 0; ty < h; ty += 16)
            for (std::uint32_t tx = 0; tx < w; tx += 16) {
                std::vector<std::uint8_t> tile;
                // Every tile is filled to 16 x 16 even past the picture's edge, because TIFF
                // stores edge tiles at full size.
                for (std::uint32_t y = ty; y < ty + 16; ++y)
                    for (std::uint32_t x = tx; x < tx + 16; ++x) {
                        const auto p = pixel(x, y);
                        tile.insert(tile.end(), p.begin(), p.end());
                    }
                t.tiles.push_back(std::move(tile));
            }
        ifd.set_image(std::move(t));
    } else {
        StripData s{5, {}};
        for (std::uint32_t y0 = 0; y0 < h; y0 += 5) {
            std::vector<std::uint8_t> strip;
            // Unlike tiles, the last strip is not padded: 21 rows at 5 per strip give four full
            // strips and one of a single row.
            for (std::uint32_t y = y0; y < std::min(h, y0 + 5); ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const auto p = pixel(x, y);
                    strip.insert(strip.end(), p.begin(), p.end());
                }
            s.strips.push_back(std::move(strip));
        }
        ifd.set_image(std::move(s));
    }
    IfdBuilder exif;
    exif.set(33434, Value::Rational{{rational(1.0 / 250.0)}}).set(33437, Value::Rational{{rational(2.8)}});
    exif.set(36864, Value::Undefined{{'0', '2', '3', '2'}}).set(36867, Value::Ascii{"2024:05:06 07:08:09"});
    // Signed rationals are tried with both signs.
    exif.set(37377, Value::SRational{{srational(7.965784)}}).set(37380, Value::SRational{{srational(-0.7)}});
    exif.set(40961, Value::Short{{1}}).set(40960, Value::Undefined{{'0', '1', '0', '0'}});
    ifd.set_child(34665, exif);
    IfdBuilder gps;
    gps.set(0, Value::Byte{{2, 3, 0, 0}}).set(1, Value::Ascii{"N"});
    gps.set(2, Value::Rational{{rational(48.0), rational(51.0), rational(24.12)}});
    // The explicit length of 11 keeps the three NULs and the text after them; a plain literal
    // would end at "ASCII".
    const std::string method("ASCII\0\0\0GPS", 11);
    gps.set(27, Value::Undefined{{method.begin(), method.end()}});
    if (with_gps) ifd.set_child(34853, gps);
    return ifd;
}

}  // namespace

// Each case writes a main picture and a thumbnail, then hands the file to the outside tools, and
// last reads it back with our own parser.
TEST(Oracle, WrittenFilesPassTiffinfoAndExiftool) {
    // exiftool's validation flags every tiled TIFF (it asks for strip tags and compares tile
    // bytes with the image size), and 12.57 reads a BigTIFF GPS IFD with the EXIF tag table:
    // tiled files are checked by tiffinfo only, and the BigTIFF picture carries no GPS IFD.
    TempDir dir;
    struct Case { std::string name; ByteOrder order; bool big; bool tiled; };
    for (const Case& c : {Case{"le.tif", ByteOrder::Little, false, false}, Case{"be.tif", ByteOrder::Big, false, false},
                          Case{"big.btf", ByteOrder::Little, true, false}, Case{"tiles.tif", ByteOrder::Little, false, true},
                          Case{"bigtiles.btf", ByteOrder::Big, true, true}}) {
        SCOPED_TRACE(c.name);
        IfdBuilder thumb = picture(16, 8, false);
        // The thumbnail reuses the picture's tags but must not repeat its EXIF and GPS children.
        // Tag 254 set to 1 marks it as a reduced-size image.
        thumb.children.clear();
        thumb.set(254, Value::Long{{1}});
        const auto bytes = TiffWriter{c.order, c.big}.write({picture(37, 21, c.tiled, !c.big), thumb});
        ASSERT_TRUE(bytes.has_value());
        const auto path = dir / c.name;
        write_file(path, *bytes);

        const RunResult info = run("tiffinfo -D " + quote(path));
        EXPECT_EQ(info.status, 0) << info.out;
        // A tool can exit with 0 and still print complaints, so its text is searched as well.
        EXPECT_EQ(info.out.find("Warning"), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("Error"), std::string::npos) << info.out;

        if (!c.tiled) {
            const RunResult validate = run("exiftool -validate -warning -a " + quote(path));
            EXPECT_EQ(validate.status, 0) << validate.out;
            // The run of spaces is part of the match and follows exiftool's column layout.
            EXPECT_NE(validate.out.find("Validate                        : OK"), std::string::npos) << validate.out;
            EXPECT_EQ(validate.out.find("Warning"), std::string::npos) << validate.out;
        }

        // ImageMagick decodes the pixels we laid out: x 36, y 20.
        const RunResult pixel = run("convert " + quote(path) + "[0] -crop 1x1+36+20 -depth 8 txt:-");
        // The expected colour follows from the formula in picture: 36 * 7 = 252, 20 * 5 = 100, and
        // (36 ^ 20) * 3 = 48 * 3 = 144. It is the bottom right pixel, so it comes from the last,
        // partly used strip or tile.
        EXPECT_NE(pixel.out.find("(252,100,144)"), std::string::npos) << pixel.out;

        expect_same_as_tiffdump(path);
        const auto tiff = Tiff::parse(*bytes);
        ASSERT_TRUE(tiff.has_value());
        ASSERT_TRUE(tiff->exif());
        // Exact equality holds because any fraction equal to 1/250 divides to the double nearest
        // 0.004.
        EXPECT_EQ(tiff->exif()->f64(33434), 0.004);
        if (!c.big) {
            EXPECT_EQ(tiff->gps()->f64s(2), (std::vector<double>{48.0, 51.0, 24.12}));
        }
    }
}
