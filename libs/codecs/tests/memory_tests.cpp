// Every decoder compares what a file would take with the process's decode allowance before
// it allocates the picture, counting the buffers that build the decoded image too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "limited_child.h"
#include "peak_memory.h"
#include "png_file.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/base/memory_allowance.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/file_bound.h"
#include "zorva/codecs/sniff.h"

namespace zorva::codecs {
namespace {

using test::Bytes;

// Sets the allowance for one test and restores the default after it.
struct Allowance {
    explicit Allowance(std::uint64_t bytes) { base::set_decode_allowance(bytes); }
    ~Allowance() { base::set_decode_allowance(0); }
    Allowance(const Allowance&) = delete;
    Allowance& operator=(const Allowance&) = delete;
};

void run_checked(const std::string& cmd) {
    const auto r = test::run(cmd);
    ASSERT_EQ(r.status, 0) << cmd << "\n" << r.output;
}

// An 8-bit RLE BMP of `width` x `height` whose few runs fill the first rows and then end
// the bitmap: a few kilobytes that declare as many pixels as they like.
Bytes rle_bmp(std::int32_t width, std::int32_t height) {
    Bytes pixels;
    for (int row = 0; row < 8; ++row) {
        for (int run = 0; run < 200; ++run) pixels.insert(pixels.end(), {255, static_cast<std::uint8_t>(run)});
        pixels.insert(pixels.end(), {0, 0});  // end of line
    }
    pixels.insert(pixels.end(), {0, 1});  // end of bitmap
    const std::uint32_t palette = 256 * 4, data_at = 14 + 40 + palette;
    Bytes b(data_at, 0);
    const auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, data_at + static_cast<std::uint32_t>(pixels.size()), 4);
    put(10, data_at, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(30, 1, 4);  // RLE8
    put(34, static_cast<std::uint32_t>(pixels.size()), 4);
    put(46, 256, 4);
    for (std::uint32_t i = 0; i < 256; ++i) put(54 + 4 * i, i * 0x010101u, 4);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(DecodeMemory, ASmallFileDeclaringAHugeBitmapIsRefusedBeforeAllocating) {
    const Bytes file = rle_bmp(131168, 4096);
    ASSERT_LT(file.size(), 6000u);
    // 537 megapixels: about 8.4 GB of samples and float pixels, refused within 4 GB.
    const Allowance allowance(std::uint64_t{4} << 30);
    const auto d = decode(file, DecodeOptions{});
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), Error::too_large(131168, 4096));
    EXPECT_EQ(d.error().message(), "image too large: 131168\u00D74096");
    // The same runs in a picture that fits decode.
    const auto small = decode(rle_bmp(400, 10), DecodeOptions{});
    ASSERT_TRUE(small) << small.error().message();
    EXPECT_EQ(small->width, 400u);
}

TEST(DecodeMemory, EveryDecoderCountsTheDecodedImage) {
    for (const char* tool : {"convert", "cjxl", "cwebp", "heif-enc"}) test::require_tool(tool);
    test::TempDir dir;
    constexpr std::uint32_t W = 320, H = 240;
    const auto src = dir / "src.png";
    run_checked("convert -size " + std::to_string(W) + "x" + std::to_string(H) + " gradient:red-blue " + test::shell_quote(src));
    struct Case {
        const char* name;
        std::string command;  // {src} and {out} are replaced
    };
    const std::vector<Case> cases = {
        {"out.jpg", "convert {src} {out}"},
        {"out.png", "convert {src} {out}"},
        {"out.gif", "convert {src} {out}"},
        {"out.bmp", "convert {src} bmp3:{out}"},
        {"out.tif", "convert {src} {out}"},
        {"out.psd", "convert {src} {out}"},
        {"out.webp", "cwebp -quiet {src} -o {out}"},
        {"out.jxl", "cjxl {src} {out}"},
        {"out.heic", "heif-enc {src} -o {out}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = dir / c.name;
        std::string cmd = c.command;
        cmd.replace(cmd.find("{src}"), 5, test::shell_quote(src));
        cmd.replace(cmd.find("{out}"), 5, test::shell_quote(out));
        run_checked(cmd);
        const Bytes file = test::read_file(out);
        {
            // Room for the float pixels alone, not for what builds them.
            const Allowance allowance(std::uint64_t{W} * H * 12);
            const auto d = decode(file, DecodeOptions{});
            ASSERT_FALSE(d);
            EXPECT_EQ(d.error(), Error::too_large(W, H)) << d.error().message();
        }
        const Allowance allowance(std::uint64_t{W} * H * 96);
        const auto d = decode(file, DecodeOptions{});
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(d->width, W);
    }
}

// A file that cannot be decoded within the allowance is refused from its header, before its
// image data is read: refusing it costs next to nothing, whatever the decode would have
// taken. libjpeg reads every scan of a progressive or non-interleaved file into a coefficient
// buffer as it starts, so those count that buffer too, also for a reduced decode.
TEST(DecodeMemory, EveryDecoderRefusesFromItsHeader) {
    for (const char* tool : {"convert", "cjpeg", "cjxl", "cwebp", "heif-enc"}) test::require_tool(tool);
    test::TempDir dir;
    constexpr std::uint32_t W = 2400, H = 1600;
    const auto src = dir / "src.ppm";
    // A plasma drawn at a quarter of the size and scaled up: still a textured picture, a
    // sixteenth of the drawing time. What is refused is the size the header declares.
    run_checked("convert -seed 5 -size " + std::to_string(W / 4) + "x" + std::to_string(H / 4) + " plasma:fractal -scale " +
                std::to_string(W) + "x" + std::to_string(H) + " -depth 8 " + test::shell_quote(src));
    const auto png = dir / "src.png";
    run_checked("convert " + test::shell_quote(src) + " " + test::shell_quote(png));
    const auto scans = dir / "scans.txt";
    std::ofstream(scans) << "0;\n1;\n2;\n";
    struct Case {
        const char* name;
        std::string command;  // {src} (PPM), {png} and {out} are replaced
        std::optional<std::pair<std::uint32_t, std::uint32_t>> fit;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"baseline.jpg", "cjpeg -quality 95 {src} > {out}", std::nullopt, true},
        {"progressive.jpg", "cjpeg -quality 95 -progressive {src} > {out}", std::nullopt, true},
        {"non-interleaved.jpg", "cjpeg -quality 95 -scans " + test::shell_quote(scans) + " {src} > {out}", std::nullopt, true},
        // Reduced by DCT scaling: a baseline file takes little, the others their coefficients.
        {"baseline.jpg", "cjpeg -quality 95 {src} > {out}", std::pair{300u, 200u}, false},
        {"progressive.jpg", "cjpeg -quality 95 -progressive {src} > {out}", std::pair{300u, 200u}, true},
        {"non-interleaved.jpg", "cjpeg -quality 95 -scans " + test::shell_quote(scans) + " {src} > {out}", std::pair{300u, 200u}, true},
        {"out.png", "convert {src} {out}", std::nullopt, true},
        // Without dithering: the same header and colour table, in half the time.
        {"out.gif", "convert {src} +dither -colors 256 {out}", std::nullopt, true},
        {"out.bmp", "convert {src} bmp3:{out}", std::nullopt, true},
        {"out.tif", "convert {src} -compress zip {out}", std::nullopt, true},
        {"out.psd", "convert {src} {out}", std::nullopt, true},
        {"out.webp", "cwebp -quiet {png} -o {out}", std::nullopt, true},
        // The encoders' fastest settings: their headers are the same, in seconds less.
        {"out.jxl", "cjxl -e 1 {png} {out} 2>/dev/null", std::nullopt, true},
        {"out.heic", "heif-enc -p preset=ultrafast {png} -o {out}", std::nullopt, true},
    };
    // Less than the coefficients of a 4:2:0 file (W x H x 3 bytes) and far less than a full
    // decode, more than a reduced baseline decode.
    const std::uint64_t allowance_bytes = std::uint64_t{W} * H * 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fit ? " reduced" : ""));
        const auto out = dir / c.name;
        std::string cmd = c.command;
        if (const auto at = cmd.find("{src}"); at != std::string::npos) cmd.replace(at, 5, test::shell_quote(src));
        if (const auto at = cmd.find("{png}"); at != std::string::npos) cmd.replace(at, 5, test::shell_quote(png));
        cmd.replace(cmd.find("{out}"), 5, test::shell_quote(out));
        run_checked(cmd);
        const Bytes file = test::read_file(out);
        const Allowance allowance(allowance_bytes);
        std::optional<std::expected<Decoded, Error>> d;
        const std::uint64_t peak = zorva_test::peak_growth([&] { d.emplace(decode(file, DecodeOptions{std::uint64_t{1} << 30, c.fit})); });
        if (!c.refused) {
            ASSERT_TRUE(*d) << (*d).error().message();
            continue;
        }
        ASSERT_FALSE(*d);
        EXPECT_EQ((*d).error(), Error::too_large(W, H)) << (*d).error().message();
        // The decode would take at least its coefficients, W x H x 3 bytes (11.5 MB).
        EXPECT_LT(peak, std::uint64_t{2} << 20) << "peak growth " << peak << " bytes";
    }
}

// A still picture's header bounds its file by the pixels it declares; an animation's frames
// and a TIFF's pages bound nothing, so the allowance does (here 256 MiB, as many pixels as
// it holds at 29 bytes each).
TEST(FileBound, AStillPicturesHeaderBoundsItsFile) {
    test::TempDir dir;
    std::string listing;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/bounded_headers.py",
                                       test::shell_quote(dir.path().string()), listing))
        << listing;
    const std::uint64_t allowance = std::uint64_t{256} << 20;
    const Allowance scoped(allowance);
    const std::uint64_t unbounded = allowance / 29 * STORED_PIXEL_BYTES + FILE_EXTRAS_BYTES;
    std::istringstream lines(listing);
    int files = 0;
    std::string name, kind;
    std::uint64_t w = 0, h = 0;
    for (; lines >> name >> w >> h >> kind; ++files) {
        SCOPED_TRACE(name);
        const auto bytes = test::read_file(dir / name);
        // The first megabyte is all a reader looks at; these files are far shorter.
        const auto format = sniff::sniff(bytes);
        ASSERT_TRUE(format);
        EXPECT_EQ(largest_file(bytes, format, std::uint64_t{1} << 30),
                  kind == "still" ? w * h * STORED_PIXEL_BYTES + FILE_EXTRAS_BYTES : unbounded);
        EXPECT_FALSE(head_fault(bytes, format));
        // A head cut short of its header bounds nothing either.
        EXPECT_EQ(largest_file(std::span(bytes).first(9), format, std::uint64_t{1} << 30), unbounded);
    }
    EXPECT_EQ(files, 11);
}

// A 16000 x 16000 PNG of a few tens of kilobytes (black left half, white right half) asked for
// a 400 x 400 box: its rows are reduced as they are read, so the decode holds a band of rows
// and the small picture, in a child whose address space is capped. Before, the whole picture
// was decoded first: 256 MB of samples and 3 GB of float colour.
TEST(PngDecode, AHugePictureAskedSmallNeverHoldsItsWholeSize) {
    test::TempDir dir;
    const auto path = dir / "huge.png";
    ASSERT_TRUE(zorva_test::write_bilevel_png(path, 16000, 16000, [](std::uint32_t w) {
        std::vector<std::uint8_t> row((w + 7) / 8, 0);
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(row.size() / 2), row.end(), 0xFF);
        return row;
    }));
    const Bytes file = test::read_file(path);
    EXPECT_LT(file.size(), std::size_t{128} << 10);
    const auto run = zorva_test::in_limited_child(std::uint64_t{512} << 20, [&] {
        DecodeOptions options;
        options.fit_within = std::pair{400u, 400u};
        const auto d = decode(file, options);
        if (!d) return d.error().message();
        const auto srgb = d->to_srgb8();
        return std::to_string(d->width) + "x" + std::to_string(d->height) + " of " + std::to_string(d->source_width) + "x" +
               std::to_string(d->source_height) + ", " + std::to_string(srgb.at(10, 200).r) + " " +
               std::to_string(srgb.at(390, 200).r);
    });
    ASSERT_TRUE(run.ok) << run.answer;
    EXPECT_EQ(run.answer, "400x400 of 16000x16000, 0 255");
    EXPECT_LT(run.peak_growth, std::uint64_t{64} << 20);
}

}  // namespace
}  // namespace zorva::codecs
