/*
 * Writes small PDF documents from generated samples and test profiles and compares the result with
 * exact object numbers, dictionaries, stream checksums and refusal messages. Images come from
 * samples(), go onto a page through full_page() and become bytes in written(). Tests of the
 * structure save those bytes to a temporary directory and read them back with ps::read_back;
 * others give the file to qpdf, Poppler's tools or a Python script, so that a second
 * implementation judges it. Stream contents are compared by CRC-32 through crc_of(), and the noise
 * is seeded, so a run can be repeated exactly.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "print_output_samples.h"
#include "zorva/json/value_dump.h"
#include "zorva/print/flate.h"
#include "zorva/print/print_pdf.h"

namespace {

namespace pp = zorva::print::print_pdf;
namespace ps = print_output_samples;
using pp::PdfImage;
using ps::Bytes;

std::string crc_of(const Bytes& b) {
    // The inner call returns zlib's starting value. The length is cast to uInt, which is wide
    // enough for the largest input here, 64 MiB.
    const auto crc = crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size()));
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    return text;
}

// The C++ standard fixes this generator's sequence, so a seed gives the same bytes on different
// platforms. Random bytes hardly compress, so the streams made from them stay near full size.
Bytes noise(std::size_t n, std::uint32_t seed) {
    Bytes out(n);
    std::mt19937 gen(seed);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

// Makes an uncompressed image with as many bytes as its format needs: 10 x 10 with 3 components of
// 16 bits is 10 * 10 * 3 * 16 / 8 = 600. A null profile leaves the colour space to the component
// count.
PdfImage samples(std::uint32_t w, std::uint32_t h, std::uint8_t components, std::uint8_t bits, ps::Shared profile,
                 std::uint32_t seed = 1) {
    PdfImage image;
    image.kind = PdfImage::Kind::Samples;
    image.bits = bits;
    image.width = w;
    image.height = h;
    image.components = components;
    image.profile = std::move(profile);
    image.data = noise(std::size_t{w} * h * components * bits / 8, seed);
    return image;
}

pp::PdfPage full_page(PdfImage image, double w = 576, double h = 720) {
    pp::PdfPage page{w, h, {}};
    page.images.emplace_back(std::move(image), pp::Placement{0, 0, w, h});
    return page;
}

Bytes written(const std::vector<pp::PdfPage>& pages, const pp::PdfInfo& info = {}) {
    auto pdf = pp::write(pages, info);
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // After a failure the caller goes on with empty bytes.
    EXPECT_TRUE(pdf) << pdf.error().message();
    return pdf ? *pdf : Bytes{};
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(PrintPdf, TwoPagePrintsNumberTheirObjectsInFileOrder) {
    const auto profile = ps::profile(ps::SRGB_ICC);
    // Objects 1, 2 and 3 are the catalog, the page tree and the document information. With an
    // output intent its profile comes first and is 4, so the first page is 5; without one the page
    // takes 4 and the profile gets 5 when the first image needs it. The image and contents follow
    // as 6 and 7 in both.
    const struct {
        const char* name;
        bool intent;
        // Object numbers as they follow one another in the file. A page takes its number before
        // its image and contents, but its dictionary is written after them, hence 6, 7, 5 in the
        // first row.
        std::vector<int> order;
        int profile_object;
        std::vector<std::array<int, 3>> pages;  // page, image, contents
    } cases[] = {
        {"icc", true, {4, 6, 7, 5, 9, 10, 8, 2, 1, 3}, 4, {{5, 6, 7}, {8, 9, 10}}},
        {"managed", false, {5, 6, 7, 4, 9, 10, 8, 2, 1, 3}, 5, {{4, 6, 7}, {8, 9, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pp::PdfPage> pages;
        for (std::uint32_t seed : {1u, 2u}) {
            auto image = std::move(samples(8, 10, 3, 16, profile, seed)).deflated();
            ASSERT_TRUE(image) << image.error().message();
            pages.push_back(full_page(std::move(*image)));
        }
        pp::PdfInfo info;
        if (c.intent) info.output_intent = pp::OutputIntent{"Printer", profile, 3};
        const zorva_test::TempDir dir;
        const auto read = ps::read_back(ps::save(dir, "two.pdf", written(pages, info)));
        EXPECT_EQ(read.xref, "xref ok");
        EXPECT_EQ(read.order, c.order);
        const std::string icc = "[/ICCBased " + std::to_string(c.profile_object) + " 0 R]";
        // The first 50 characters end with the filter name, so the compressed length, which can
        // vary with the zlib in use, isn't pinned.
        EXPECT_EQ(read.dict.at(c.profile_object).substr(0, 50), "<< /N 3 /Alternate /DeviceRGB /Filter /FlateDecode");
        EXPECT_EQ(read.streams.at(c.profile_object).decoded, static_cast<long>(profile->size()));
        for (const auto [page, image, contents] : c.pages) {
            EXPECT_EQ(read.dict.at(page), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 576 720] /Resources << /XObject << /Im0 " +
                                              std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(contents) +
                                              " 0 R >>");
            EXPECT_NE(read.dict.at(image).find("/Width 8 /Height 10 /ColorSpace " + icc + " /BitsPerComponent 16"),
                      std::string::npos)
                << read.dict.at(image);
        }
        EXPECT_EQ(read.dict.at(2), "<< /Type /Pages /Count 2 /Kids [" + std::to_string(c.pages[0][0]) + " 0 R " +
                                       std::to_string(c.pages[1][0]) + " 0 R] >>");
        EXPECT_EQ(read.dict.at(3), "<< /Producer (Kelvara Zorva) >>");
        if (c.intent)
            EXPECT_EQ(read.dict.at(1),
                      "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                      "/OutputConditionIdentifier (Custom) /Info (Printer) /DestOutputProfile 4 0 R >>] >>");
        else
            EXPECT_EQ(read.dict.at(1), "<< /Type /Catalog /Pages 2 0 R >>");
    }
}

TEST(PrintPdf, HeaderTableAndTrailer) {
    const Bytes pdf = written({full_page(samples(2, 2, 1, 8, nullptr))});
    const std::string text = as_text(pdf);
    // The four bytes above 127 in the second line mark the file as binary for programs that guess
    // from its start. They make 15 with the nine characters of the first line, the percent sign
    // and the last newline.
    EXPECT_EQ(text.substr(0, 15), std::string("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n", 15));
    // Seven entries: the free object 0, then catalog, page tree, information, page, image and
    // contents. The table's position has to come back as the number after startxref, which is
    // where a reader starts.
    const auto xref = text.rfind("xref\n0 7\n0000000000 65535 f \n");
    ASSERT_NE(xref, std::string::npos);
    EXPECT_TRUE(text.ends_with("trailer\n<< /Size 7 /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) +
                               "\n%%EOF\n"));
    // Without a profile the image is in the device space of its components.
    EXPECT_NE(text.find("/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"), std::string::npos);
}

TEST(PrintPdf, Numbers) {
    // PDF numbers have no exponent form, so a value is rounded to four decimals and trailing zeros
    // go: 841.8897637 becomes 841.8898 and 72.00004 becomes 72. A negative value that rounds to
    // zero loses its sign, and a value that isn't finite is written as 0.
    const struct {
        double x;
        const char* want;
    } cases[] = {
        {612, "612"},       {841.8897637, "841.8898"}, {0.5, "0.5"}, {-0.00001, "0"}, {100, "100"},
        {0.1, "0.1"},       {72.00004, "72"},          {-3.25, "-3.25"}, {0, "0"},    {-0.0, "0"},
        {std::nan(""), "0"}, {INFINITY, "0"},          {-INFINITY, "0"}, {0.00005, "0.0001"},
    };
    for (const auto& c : cases) EXPECT_EQ(pp::num(c.x), c.want) << c.x;
}

TEST(PrintPdf, Texts) {
    // Printable ASCII goes out as a literal string with brackets and backslashes escaped. One
    // character outside it, be it a tab or 0x7F, turns the whole text into hexadecimal UTF-16BE
    // behind the mark FEFF. U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600, whose upper
    // bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    const struct {
        std::string in;
        const char* want;
    } cases[] = {
        {"Caf\u00e9", "<FEFF00430061006600E9>"},
        {"a(b)\\c", "(a\\(b\\)\\\\c)"},
        {"", "()"},
        {" Print ~ ", "( Print ~ )"},
        {"tab\there", "<FEFF00740061006200090068006500720065>"},
        {"\U0001F600", "<FEFFD83DDE00>"},
        {"\x7f", "<FEFF007F>"},
    };
    for (const auto& c : cases) EXPECT_EQ(pp::text(c.in), c.want) << c.in;
}

TEST(PrintPdf, ImageChecks) {
    // A row starts from a valid image of 600 bytes and changes what it is about, so a message can
    // be traced to that change.
    const auto with = [](auto change) {
        PdfImage image = samples(10, 10, 3, 16, nullptr);
        change(image);
        return image;
    };
    const struct {
        const char* name;
        PdfImage image;
        const char* message;  // empty: accepted
    } cases[] = {
        {"16-bit RGB 10 x 10 in 600 bytes", with([](PdfImage& i) { EXPECT_EQ(i.data.size(), 600u); }), ""},
        {"one byte short", with([](PdfImage& i) { i.data.pop_back(); }), "the image needs 600 bytes of samples, not 599"},
        {"no width", with([](PdfImage& i) { i.width = 0; }), "an image of 0 \u00d7 10 pixels can't be written"},
        {"too tall", with([](PdfImage& i) { i.height = 65536; }), "an image of 10 \u00d7 65536 pixels can't be written"},
        {"largest side", with([](PdfImage& i) {
             // 65535 pixels of one 8-bit component need 65535 bytes, so the data is resized along
             // with the sides; otherwise the byte count would be refused.
             i.width = 65535;
             i.height = 1;
             i.components = 1;
             i.bits = 8;
             i.data.resize(65535);
         }),
         ""},
        {"two components", with([](PdfImage& i) { i.components = 2; }), "images have 1, 3 or 4 components, not 2"},
        {"12 bits", with([](PdfImage& i) { i.bits = 12; }), "images have 8 or 16 bits per component, not 12"},
        {"JPEG", with([](PdfImage& i) {
             i.kind = PdfImage::Kind::Jpeg;
             // The two bytes of the start-of-image marker are enough: the 600 bytes that raw
             // samples of this size need aren't asked of a JPEG.
             i.data = {0xFF, 0xD8};
         }),
         ""},
        {"not JPEG", with([](PdfImage& i) {
             i.kind = PdfImage::Kind::Jpeg;
             i.data = {0x89, 0x50, 0x4E};
         }),
         "the image isn't a JPEG stream"},
        {"a single JPEG byte", with([](PdfImage& i) {
             i.kind = PdfImage::Kind::Jpeg;
             i.data = {0xFF};
         }),
         "the image isn't a JPEG stream"},
        {"empty compressed", with([](PdfImage& i) {
             i.kind = PdfImage::Kind::Deflated;
             i.data.clear();
         }),
         "a compressed image has 8 or 16 bits per component and some data"},
        {"compressed at 4 bits", with([](PdfImage& i) {
             i.kind = PdfImage::Kind::Deflated;
             i.bits = 4;
         }),
         "a compressed image has 8 or 16 bits per component and some data"},
    };
    for (const auto& c : cases) {
        const auto r = c.image.check();
        if (*c.message == 0) {
            EXPECT_TRUE(r) << c.name << ": " << r.error().message();
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message(), c.message) << c.name;
            // The writer names the page.
            std::vector<pp::PdfPage> pages{full_page(samples(1, 1, 1, 8, nullptr)), full_page(c.image)};
            // A valid first page stands before the bad image, so the prefix has to be "page 2: ",
            // counted from 1 and put in front of the text that check() gave.
            const auto pdf = pp::write(pages, {});
            ASSERT_FALSE(pdf) << c.name;
            EXPECT_EQ(pdf.error().message(), std::string("page 2: ") + c.message);
        }
    }
}

TEST(PrintPdf, DocumentRefusals) {
    const auto one = [] { return full_page(samples(1, 1, 1, 8, nullptr)); };
    const auto placed = [&](pp::Placement at) {
        auto page = one();
        page.images[0].second = at;
        return std::vector<pp::PdfPage>{page};
    };
    // Two valid pages go first, so the message must name page 3 and can't simply report the first
    // page.
    const auto sized = [&](double w, double h) { return std::vector<pp::PdfPage>{one(), one(), full_page(samples(1, 1, 1, 8, nullptr), w, h)}; };
    const auto crowded = [&](std::size_t n) {
        pp::PdfPage page{100, 100, {}};
        for (std::size_t i = 0; i < n; ++i) page.images.emplace_back(samples(1, 1, 1, 8, nullptr), pp::Placement{0, 0, 1, 1});
        return std::vector<pp::PdfPage>{page};
    };
    const double nan = std::nan("");
    // The limits are 1000 pages, 256 images a page and 14400 points a side, which is 200 in at 72
    // points an inch. A zero or non-finite size has one message for pages and another for
    // placements.
    const struct {
        const char* name;
        std::vector<pp::PdfPage> pages;
        std::optional<std::uint8_t> intent_components;
        const char* message;
    } cases[] = {
        {"no pages", {}, {}, "there are no pages to write"},
        {"1001 pages", std::vector<pp::PdfPage>(1001, pp::PdfPage{10, 10, {}}), {}, "a document holds at most 1000 pages"},
        {"zero width", sized(0, 10), {}, "page 3 has no usable size"},
        {"negative height", sized(10, -1), {}, "page 3 has no usable size"},
        {"not a number", sized(nan, 10), {}, "page 3 has no usable size"},
        {"infinite", sized(10, INFINITY), {}, "page 3 has no usable size"},
        {"past 200 in", sized(14400.01, 10), {}, "page 3 has no usable size"},
        {"257 images", crowded(257), {}, "page 1 has more than 256 images"},
        {"no placement width", placed({0, 0, 0, 10}), {}, "page 1: an image has no usable placement"},
        {"placement not a number", placed({nan, 0, 10, 10}), {}, "page 1: an image has no usable placement"},
        {"placement infinite", placed({0, 0, 10, INFINITY}), {}, "page 1: an image has no usable placement"},
        {"intent of two components", {one()}, 2, "the output intent's profile has 1, 3 or 4 components"},
    };
    for (const auto& c : cases) {
        pp::PdfInfo info;
        if (c.intent_components) info.output_intent = pp::OutputIntent{"x", std::make_shared<const Bytes>(Bytes{1}), *c.intent_components};
        const auto pdf = pp::write(c.pages, info);
        ASSERT_FALSE(pdf) << c.name;
        EXPECT_EQ(pdf.error().message(), c.message) << c.name;
    }
    // The limits themselves pass.
    EXPECT_TRUE(pp::write(sized(14400, 14400), {}));
    // One less than the refused 257, and the next line has one less than the refused 1001, so both
    // limits are inclusive.
    EXPECT_TRUE(pp::write(crowded(256), {}));
    EXPECT_TRUE(pp::write(std::vector<pp::PdfPage>(1000, pp::PdfPage{10, 10, {}}), {}));
    // A placement may lie partly off the page, or below and left of it.
    EXPECT_TRUE(pp::write(placed({-5, -5, 10, 10}), {}));
}

TEST(PrintPdf, APageWithoutImages) {
    const zorva_test::TempDir dir;
    const auto read = ps::read_back(ps::save(dir, "empty.pdf", written({pp::PdfPage{612, 792, {}}})));
    EXPECT_EQ(read.xref, "xref ok");
    // Page 4 takes its number before its contents, 5, and is written after them.
    EXPECT_EQ(read.order, (std::vector<int>{5, 4, 2, 1, 3}));
    EXPECT_EQ(read.dict.at(4), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << >> >> /Contents 5 0 R >>");
    EXPECT_EQ(read.streams.at(5).decoded, 0);
}

TEST(PrintPdf, ImagesAndContentDecodeToWhatWasGiven) {
    // Samples are compressed by the writer, Deflated images go as they are, JPEGs unchanged.
    PdfImage raw = samples(5, 4, 4, 8, nullptr, 7);
    PdfImage packed = samples(3, 3, 1, 16, nullptr, 8);
    // Copied before deflated() takes the image, as the checksum is compared with the samples from
    // before compression.
    const Bytes packed_data = packed.data;
    auto deflated = std::move(packed).deflated();
    ASSERT_TRUE(deflated);
    PdfImage jpeg;
    jpeg.kind = PdfImage::Kind::Jpeg;
    jpeg.width = jpeg.height = 1;
    jpeg.data = {0xFF, 0xD8, 1, 2, 3};
    pp::PdfPage page{300, 200, {}};
    page.images.emplace_back(raw, pp::Placement{10, 20.5, 100, 50});
    page.images.emplace_back(*deflated, pp::Placement{0.25, 0, 30, 30});
    page.images.emplace_back(jpeg, pp::Placement{1, 2, 3, 4});
    const zorva_test::TempDir dir;
    const auto read = ps::read_back(ps::save(dir, "mixed.pdf", written({page})));
    EXPECT_EQ(read.xref, "xref ok");
    // Page 4; images 5, 6, 7; contents 8.
    EXPECT_EQ(read.streams.at(5).crc, crc_of(raw.data));
    EXPECT_EQ(read.streams.at(6).crc, crc_of(packed_data));
    // The stored length equals that of the compressed input, so the writer hasn't compressed it a
    // second time.
    EXPECT_EQ(read.streams.at(6).stored, deflated->data.size());
    // -1 stands for a stream that the reader doesn't decode, here one with the DCTDecode filter.
    EXPECT_EQ(read.streams.at(7).decoded, -1);
    EXPECT_NE(read.dict.at(5).find("/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /FlateDecode"), std::string::npos);
    EXPECT_NE(read.dict.at(7).find("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length 5"), std::string::npos);
    // PDF draws an image in the unit square, so the matrix scales it to the placement's width and
    // height and moves it: 100 x 50 at (10, 20.5) gives "100 0 0 50 10 20.5 cm". q and Q keep that
    // matrix from reaching the next image.
    const std::string content = "q 100 0 0 50 10 20.5 cm /Im0 Do Q\nq 30 0 0 30 0.25 0 cm /Im1 Do Q\nq 3 0 0 4 1 2 cm /Im2 Do Q\n";
    EXPECT_EQ(read.streams.at(8).crc, crc_of(Bytes(content.begin(), content.end())));
    EXPECT_EQ(read.dict.at(4).find("/XObject << /Im0 5 0 R /Im1 6 0 R /Im2 7 0 R >>") != std::string::npos, true)
        << read.dict.at(4);
}

TEST(PrintPdf, EqualProfilesAreWrittenOnce) {
    // Equal bytes in separate buffers are one profile; another profile is another object.
    const auto a = ps::profile(ps::SRGB_ICC);
    // A copy in another buffer, so comparing pointers wouldn't find it; the bytes have to be
    // compared.
    const auto a_again = std::make_shared<const Bytes>(*a);
    const auto grey = ps::profile(ps::GRAY_ICC);
    pp::PdfPage page{100, 100, {}};
    page.images.emplace_back(samples(2, 2, 3, 8, a_again), pp::Placement{0, 0, 1, 1});
    page.images.emplace_back(samples(2, 2, 1, 8, grey), pp::Placement{0, 0, 1, 1});
    page.images.emplace_back(samples(2, 2, 3, 8, a), pp::Placement{0, 0, 1, 1});
    pp::PdfInfo info;
    info.output_intent = pp::OutputIntent{"Caf\u00e9", a, 3};
    const zorva_test::TempDir dir;
    const auto read = ps::read_back(ps::save(dir, "shared.pdf", written({page}, info)));
    EXPECT_EQ(read.xref, "xref ok");
    // Profile 4 (output intent), page 5, image 6, grey profile 7, images 8 and 9, contents 10.
    EXPECT_EQ(read.order, (std::vector<int>{4, 6, 7, 8, 9, 10, 5, 2, 1, 3}));
    EXPECT_NE(read.dict.at(6).find("[/ICCBased 4 0 R]"), std::string::npos);
    EXPECT_EQ(read.dict.at(7).substr(0, 33), "<< /N 1 /Alternate /DeviceGray /F");
    EXPECT_NE(read.dict.at(8).find("[/ICCBased 7 0 R]"), std::string::npos);
    EXPECT_NE(read.dict.at(9).find("[/ICCBased 4 0 R]"), std::string::npos);
    EXPECT_NE(read.dict.at(1).find("/Info <FEFF00430061006600E9> /DestOutputProfile 4 0 R"), std::string::npos);
}

// Three pages: 8-bit RGB, 16-bit grey and 8-bit CMYK, each marked with its profile.
Bytes oracle_document(const std::string& title) {
    std::vector<pp::PdfPage> pages;
    // Pixels and points keep one ratio: 40 x 30 on 300 x 225 is 7.5 points a pixel both ways. The
    // images differ in size and components, so a row of pdfimages can be matched to its page.
    pages.push_back(full_page(samples(40, 30, 3, 8, ps::profile(ps::SRGB_ICC), 3), 300, 225));
    pages.push_back(full_page(samples(30, 40, 1, 16, ps::profile(ps::GRAY_ICC), 4), 225, 300));
    pages.push_back(full_page(samples(20, 20, 4, 8, ps::profile(ps::CMYK_ICC), 5), 200, 200));
    pp::PdfInfo info;
    info.title = title;
    info.output_intent = pp::OutputIntent{"CMYK printer", ps::profile(ps::CMYK_ICC), 4};
    return written(pages, info);
}

TEST(PrintPdf, QpdfAndPopplerReadTheFile) {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdffonts"}) zorva_test::require_tool(tool);
    const zorva_test::TempDir dir;
    const auto file = zorva_test::shell_quote(ps::save(dir, "print.pdf", oracle_document("Caf\u00e9 a(b)\\c")));

    auto r = zorva_test::run("qpdf --check " + file);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("No syntax or stream encoding errors found"), std::string::npos) << r.output;

    r = zorva_test::run("pdfinfo " + file);
    EXPECT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> info;
    std::istringstream info_lines(r.output);
    for (std::string line; std::getline(info_lines, line);) {
        // The first colon ends the key, since a value may hold more of them, as times do. Padding
        // blanks after it are skipped, and a value of nothing but blanks becomes empty.
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto value = line.find_first_not_of(' ', colon + 1);
        info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    EXPECT_EQ(info["PDF version"], "1.6") << r.output;
    EXPECT_EQ(info["Title"], "Caf\u00e9 a(b)\\c") << r.output;
    EXPECT_EQ(info["Producer"], "Kelvara Zorva") << r.output;
    EXPECT_EQ(info["Pages"], "3") << r.output;

    // page num type width height color comp bpc enc ...
    r = zorva_test::run("pdfimages -list " + file);
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> rows;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream ls(line);
        std::string page, num, type, w, h, color, comp, bpc;
        // Drops the two heading lines: the row of dashes is one word and can't fill eight fields,
        // and the column titles have "type" where an image has "image".
        if (ls >> page >> num >> type >> w >> h >> color >> comp >> bpc && type == "image")
            rows.push_back(page + " " + w + "x" + h + " " + color + " " + comp + " " + bpc);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1 40x30 icc 3 8", "2 30x40 icc 1 16", "3 20x20 icc 4 8"})) << r.output;

    r = zorva_test::run("pdffonts " + file);
    EXPECT_EQ(r.status, 0) << r.output;
    std::size_t lines_out = 0;
    // pdffonts prints its titles and a line of dashes even when a document uses no fonts, so two
    // newlines mean none.
    for (char ch : r.output) lines_out += ch == '\n';
    EXPECT_EQ(lines_out, 2u) << "only the table's heading: " << r.output;
}

TEST(PrintPdf, QpdfSeesOneProfileSharedByImagesAndIntent) {
    zorva_test::require_tool("qpdf");
    const auto cmyk = ps::profile(ps::CMYK_ICC);
    std::vector<pp::PdfPage> pages;
    for (std::uint32_t seed : {1u, 2u}) pages.push_back(full_page(samples(6, 6, 4, 16, cmyk, seed)));
    pp::PdfInfo info;
    info.output_intent = pp::OutputIntent{"default_cmyk", cmyk, 4};
    const zorva_test::TempDir dir;
    const auto file = ps::save(dir, "shared.pdf", written(pages, info));
    // Stderr is dropped because a warning mixed into the output would break the JSON.
    const auto r = zorva_test::run("qpdf --json=2 " + zorva_test::shell_quote(file), zorva_test::Stderr::dropped);
    ASSERT_EQ(r.status, 0) << r.output;
    const auto doc = zorva::json::parse_text(r.output);
    // Version 2 of the format holds an array under "qpdf": element 0 describes the file and
    // element 1 maps names such as "obj:4 0 R" to objects.
    const auto& objects = doc.at("qpdf").at(1);
    std::vector<std::string> profiles, marks;
    std::string intent;
    for (const auto& [key, obj] : objects.items()) {
        // Objects without a stream have a "value" instead; the catalog is recognised among them by
        // its /OutputIntents.
        if (!obj.contains("stream")) {
            if (obj.contains("value") && obj["value"].is_object() && obj["value"].contains("/OutputIntents"))
                intent = obj["value"]["/OutputIntents"][0]["/DestOutputProfile"].get<std::string>();
            continue;
        }
        const auto& dict = obj["stream"]["dict"];
        // /N, the component count, is in the profile's dictionary and /ColorSpace in those of the
        // images, which is enough to tell these streams apart.
        if (dict.contains("/N")) profiles.push_back(key);
        if (dict.contains("/ColorSpace")) marks.push_back(zorva::json::dump_text(dict["/ColorSpace"]));
    }
    ASSERT_EQ(profiles.size(), 1u) << r.output;
    EXPECT_EQ("obj:" + intent, profiles[0]);
    EXPECT_EQ(marks, (std::vector<std::string>(2, R"(["/ICCBased",")" + intent + R"("])")));
}

TEST(PrintPdf, PythonInflatesEveryStream) {
    // Small inputs in one call, large ones in chunks joined under one header.
    const std::size_t chunk = pp::FLATE_CHUNK_BYTES;
    Bytes big(std::size_t{64} << 20);
    std::mt19937 gen(9);
    // One block of 4096 bytes in seven is random and the rest is a ramp that changes about every
    // 32 bytes, so the data has parts that compress well and parts that hardly do.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i / 4096) % 7 == 0 ? gen() : i * 31 / 1000);
    // The sizes surround the chunk limit: exactly one chunk, one byte more, a little over three,
    // and two and a half. Empty input must still give a complete stream.
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"one_byte", {42}},
        {"random_small", noise(1000, 3)},
        {"random_one_chunk", noise(chunk, 4)},
        {"random_past_a_chunk", noise(chunk + 1, 5)},
        {"random_chunks", noise(3 * chunk + 12345, 6)},
        {"constant_chunks", Bytes(5 * chunk / 2, 0xA5)},
        {"mixed_64MiB", std::move(big)},
    };
    // Only the streams are written out: the reader reports each one's length and checksum.
    const zorva_test::TempDir dir;
    std::string want;
    for (const auto& c : cases) {
        const auto z = pp::flate(c.data);
        ASSERT_TRUE(z) << c.name << ": " << z.error().message();
        ASSERT_GE(z->size(), 2u);
        // The two zlib header bytes announce deflate with a 32 KiB window, and the second also
        // makes the pair a multiple of 31: 0x789C = 30876 = 31 * 996.
        EXPECT_EQ((*z)[0], 0x78) << c.name;
        EXPECT_EQ((*z)[1], 0x9C) << c.name;
        zorva_test::write_file(dir / (std::string(c.name) + ".z"), *z);
        want += std::string(c.name) + " " + std::to_string(c.data.size()) + " " + crc_of(c.data) + "\n";
    }
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/pdf_objects.py",
                                                "--inflate " + zorva_test::shell_quote(dir.path()), out));
    std::vector<std::string> got_lines, want_lines;
    for (auto* text : {&out, &want}) {
        std::istringstream lines(*text);
        auto& list = text == &out ? got_lines : want_lines;
        for (std::string line; std::getline(lines, line);) list.push_back(line);
    }
    // The expected lines are sorted and the script's are not, so the script has to print its own
    // in name order.
    std::sort(want_lines.begin(), want_lines.end());
    EXPECT_EQ(got_lines, want_lines);
}

}  // namespace
