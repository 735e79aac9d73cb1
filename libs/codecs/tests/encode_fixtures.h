// Pictures and metadata the encoder tests embed and read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pixel_oracles.h"
#include "python_ref.h"
#include "python_session.h"
#include "tools.h"

namespace zorva::codecs::test {

// One Python for all of a suite's reference scripts (python_session.h): each start with numpy,
// and with OpenCV for a 16-bit PNG, cost more than the check it ran. The scripts run here keep
// nothing in the modules they import.
inline zorva_test::PythonSession& python() { return zorva_test::shared_python(); }

// Every sample different from its neighbours, each channel its own ramp.
inline Bytes gradient(std::size_t w, std::size_t h, std::size_t channels) {
    Bytes px(w * h * channels);
    for (std::size_t i = 0; i < w * h; ++i) {
        for (std::size_t c = 0; c < channels; ++c) px[i * channels + c] = static_cast<std::uint8_t>((i % w) * 5 + (i / w) * 3 + c * 60);
    }
    return px;
}

// An EXIF block naming a camera maker, with the tags exiftool requires of a JPEG's IFD0.
inline Bytes exif_block() {
    return tiff_stream(true, {{ascii(271, "Zorvacam"), shorts(274, {1}), rationals(282, {240, 1}), rationals(283, {240, 1}),
                               shorts(296, {2}), shorts(531, {1})}});
}

// An XMP packet naming a creator.
inline Bytes creator_xmp() {
    return text_bytes(
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq>"
        "<rdf:li>Ada Zorva</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>"
        "<?xpacket end=\"w\"?>");
}

// flower.png of libjxl-testdata as 8-bit RGB, also written to `dir`/flower.ppm for the
// programs we compare with.
inline Pixels flower(const TempDir& dir) {
    const std::filesystem::path png = "/usr/share/libjxl-testdata/jxl/flower/flower.png";
    EXPECT_TRUE(std::filesystem::exists(png)) << "libjxl-testdata is missing: run scripts/install-deps";
    std::string out;
    EXPECT_TRUE(python().run(std::string(ZORVA_TEST_DIR) + "/py/jpeg_psnr.py",
                                       "ppm " + shell_quote(png) + " " + shell_quote(dir / "flower.ppm"), out))
        << out;
    Pixels p = read_pnm(read_file(dir / "flower.ppm"));
    EXPECT_EQ(p.channels, 3u);
    return p;
}

// A 768 x 512 window of the flower's centre (petal edges, the disc and smooth background), also
// written to `dir`/window.ppm: beside another encoder it shows what the whole picture does at
// a ninth of the cost.
inline Pixels flower_window(const TempDir& dir) {
    const Pixels flower = test::flower(dir);
    constexpr std::size_t w = 768, h = 512, left = 748, top = 500;
    Pixels p{w, h, 3, 255, {}};
    EXPECT_TRUE(flower.width >= left + w && flower.height >= top + h) << flower.width << " x " << flower.height;
    if (flower.width < left + w || flower.height < top + h) return p;
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (std::size_t y = top; y < top + h; ++y) {
        const auto row = flower.samples.begin() + static_cast<std::ptrdiff_t>((y * flower.width + left) * 3);
        p.samples.insert(p.samples.end(), row, row + static_cast<std::ptrdiff_t>(w * 3));
    }
    for (const std::uint16_t v : p.samples) ppm.push_back(static_cast<char>(v));
    write_file(dir / "window.ppm", text_bytes(ppm));
    return p;
}

// A file's samples as another library reads them (tests/py/image_pixels.py).
struct ReadBack {
    std::string layout;  // "width height channels"
    Bytes raw;           // little-endian 16-bit samples, or 32-bit floats for a float TIFF

    std::vector<std::uint16_t> u16() const {
        std::vector<std::uint16_t> v(raw.size() / 2);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        return v;
    }
    std::vector<float> f32() const {
        std::vector<float> v(raw.size() / 4);
        std::memcpy(v.data(), raw.data(), v.size() * 4);
        return v;
    }
};

// One Python run for all the files.
inline std::vector<ReadBack> read_back(const TempDir& dir, const std::vector<std::filesystem::path>& files) {
    std::string args, out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        args += shell_quote(files[i]) + " " + shell_quote(dir / ("pixels" + std::to_string(i) + ".raw")) + " ";
    }
    EXPECT_TRUE(python().run(std::string(ZORVA_TEST_DIR) + "/py/image_pixels.py", args, out)) << out;
    std::vector<ReadBack> result;
    std::istringstream lines(out);
    std::string line;
    for (std::size_t i = 0; i < files.size() && std::getline(lines, line); ++i) {
        result.push_back({line, read_file(dir / ("pixels" + std::to_string(i) + ".raw"))});
    }
    EXPECT_EQ(result.size(), files.size()) << out;
    result.resize(files.size());
    return result;
}

}  // namespace zorva::codecs::test
