// Composed pages into one PDF 1.6 file: the limits of a print, the page size in points, and
// the samples of a CMYK print as qpdf decodes them.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "print_output_samples.h"
#include "shared_tools.h"
#include "zorva/print/cell.h"
#include "zorva/print/output.h"
#include "zorva/print/print_color_job.h"

namespace {

namespace pout = zorva::print::output;
namespace pcol = zorva::print::print_color;
namespace pdf = zorva::print::pdf;
namespace pr = zorva::print;
using zorva::base::ErrorKind;
using zorva::print::PageRaster;

PageRaster grey_page(std::uint32_t w, std::uint32_t h, float ppi, std::uint16_t v = 30000) {
    return PageRaster{std::vector<std::uint16_t>(std::size_t{w} * h * 3, v), w, h, ppi};
}

std::size_t count_of(const std::vector<std::uint8_t>& bytes, std::string_view what) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PrintOutput, PageSizeInPointsFromTheFirstPage) {
    const std::vector<PageRaster> pages{grey_page(2400, 3000, 300), grey_page(2400, 3000, 300)};
    const auto pdf = pout::write(pages, pcol::PrintColorSettings{}, "two");
    ASSERT_TRUE(pdf) << pdf.error().message();
    EXPECT_EQ(count_of(*pdf, "/MediaBox [0 0 576 720]"), 2u);

    // Only the first page's resolution counts.
    const std::vector<PageRaster> odd{grey_page(100, 50, 72), grey_page(100, 50, std::nanf(""))};
    const auto one = pout::write(odd, pcol::PrintColorSettings{}, "");
    ASSERT_TRUE(one) << one.error().message();
    EXPECT_EQ(count_of(*one, "/MediaBox [0 0 100 50]"), 2u);
}

TEST(PrintOutput, Refusals) {
    const float inf = std::numeric_limits<float>::infinity();
    pcol::PrintColorSettings missing_profile;
    missing_profile.profile = pcol::PrintProfile::icc("/no/such/printer.icc");
    struct Case {
        const char* name;
        std::vector<PageRaster> pages;
        pcol::PrintColorSettings color;
        std::string error;
        ErrorKind kind;
    };
    std::vector<Case> cases;
    cases.push_back({"no pages", {}, {}, "nothing to print", ErrorKind::Invalid});
    // Refused before the profile is even looked for.
    cases.push_back({"101 pages", std::vector<PageRaster>(101, grey_page(2, 2, 72)), missing_profile,
                     "a print is limited to 100 pages", ErrorKind::TooLarge});
    for (float ppi : {0.0f, -1.0f, inf, std::nanf("")})
        cases.push_back({"first ppi", {grey_page(2, 2, ppi), grey_page(2, 2, 72)}, {}, "a page has no resolution",
                         ErrorKind::Invalid});
    cases.push_back({"another size", {grey_page(20, 20, 72), grey_page(20, 21, 72)}, {},
                     "all pages of a PDF must be the same size", ErrorKind::Invalid});
    cases.push_back({"a page short of samples", {PageRaster{std::vector<std::uint16_t>(11), 2, 2, 72}}, {},
                     "a page of 2 \u00d7 2 pixels can't be made from 11 samples", ErrorKind::Invalid});
    cases.push_back({"the profile", {grey_page(2, 2, 72)}, missing_profile,
                     "can't read the printer profile printer.icc: ", ErrorKind::NotFound});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pdf = pout::write(c.pages, c.color, "t");
        ASSERT_FALSE(pdf);
        EXPECT_TRUE(pdf.error().message().starts_with(c.error)) << pdf.error();
        EXPECT_EQ(pdf.error().kind(), c.kind) << pdf.error();
    }
}

// Pages handed over one at a time to a file make the very bytes the whole print makes in
// memory: a page inked to its edges, one inked in part, a blank one, through a CMYK profile.
TEST(PrintOutput, PagesWrittenOneAtATimeMakeTheSameFile) {
    const zorva_test::TempDir dir;
    std::vector<PageRaster> pages{grey_page(40, 30, 72), grey_page(40, 30, 72, 65535), grey_page(40, 30, 72, 65535)};
    for (std::uint32_t y = 5; y < 12; ++y)
        for (std::uint32_t x = 10; x < 31; ++x)
            for (std::size_t c = 0; c < 3; ++c) pages[1].pixels[(std::size_t{y} * 40 + x) * 3 + c] = 1000 * (c + 1);
    pcol::PrintColorSettings color;
    color.profile = pcol::PrintProfile::icc(print_output_samples::CMYK_ICC);
    const auto whole = pout::write(pages, color, "Same");
    ASSERT_TRUE(whole) << whole.error();

    const auto file = dir / "same.pdf";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    auto writer = pout::PageWriter<pdf::FileSink>::create(pdf::FileSink(pdf::File(fd)), color, "Same");
    ASSERT_TRUE(writer) << writer.error();
    for (const PageRaster& page : pages) ASSERT_TRUE(writer->page(page));
    EXPECT_EQ(writer->pages(), 3u);
    {
        auto written = std::move(*writer).finish();
        ASSERT_TRUE(written) << written.error();
    }
    EXPECT_EQ(zorva_test::read_file(file), *whole);

    // Without a page there is no document.
    auto empty = pout::PageWriter<pdf::MemorySink>::create(pdf::MemorySink{}, {}, "");
    ASSERT_TRUE(empty);
    const auto nothing = std::move(*empty).finish();
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), pr::PrintError(ErrorKind::Invalid, "nothing to print"));
}

TEST(PrintOutput, TheCompressedImagesAreCapped) {
    EXPECT_EQ(pout::MAX_IMAGE_BYTES, 256u * 1024 * 1024);
    std::mt19937 gen(2);
    std::vector<PageRaster> pages(3, grey_page(64, 64, 72));
    for (auto& page : pages)
        for (auto& v : page.pixels) v = static_cast<std::uint16_t>(gen());
    const auto one_page = pout::write(std::vector<PageRaster>(pages.begin(), pages.begin() + 1), {}, "");
    ASSERT_TRUE(one_page);
    // Noise hardly compresses: two pages pass a cap of 2.5 pages' samples, the third does not.
    const std::uint64_t cap = 64 * 64 * 6 * 5 / 2;
    const auto capped = pout::write(pages, {}, "", cap);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), pr::PrintError(ErrorKind::TooLarge, "the PDF would exceed 256 MiB; lower the print "
                                                                  "resolution, use 8 bits or print fewer pages"));
    EXPECT_TRUE(pout::write(std::vector<PageRaster>(pages.begin(), pages.begin() + 2), {}, "", cap));
}

// Through Ghostscript's CMYK profile in 16 bits: the image stream qpdf decodes is the colour
// job's samples, high byte first.
TEST(PrintOutput, CmykSamplesAsQpdfDecodesThem) {
    zorva_test::require_tool("qpdf");
    pcol::PrintColorSettings cmyk;
    cmyk.profile = pcol::PrintProfile::icc(print_output_samples::CMYK_ICC);
    cmyk.sixteen_bit = true;
    PageRaster page = grey_page(61, 37, 150);
    for (std::size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<std::uint16_t>(i * 977 % 65536);
    const auto pdf = pout::write(std::vector<PageRaster>{page}, cmyk, "cmyk");
    ASSERT_TRUE(pdf) << pdf.error().message();

    auto job = pcol::PrintColorJob::create(cmyk);
    ASSERT_TRUE(job) << job.error().message();
    const auto image = job->page_image(page.width, page.height, page.pixels);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->data.size(), 61u * 37u * 4u * 2u);

    const zorva_test::TempDir dir;
    const auto file = print_output_samples::save(dir, "cmyk.pdf", *pdf);
    // 1 catalog, 2 pages, 3 information, 4 the profile (the output intent's), 5 page, 6 image.
    const auto r = zorva_test::run("qpdf --show-object=6 --filtered-stream-data " + zorva_test::shell_quote(file) +
                                       " > " + zorva_test::shell_quote(dir / "image.bin"),
                                   zorva_test::Stderr::dropped);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(zorva_test::read_file(dir / "image.bin") == image->data);
    EXPECT_EQ(count_of(*pdf, "/Width 61 /Height 37 /ColorSpace [/ICCBased 4 0 R] /BitsPerComponent 16"), 1u);
}

// A page's image holds what of it is not blank paper, placed where it lies: the paper is left
// white. A blank page holds no image, a page of another background all of it.
TEST(PrintOutput, TheImageHoldsWhatIsNotPaper) {
    zorva_test::require_tool("qpdf");
    PageRaster inked = grey_page(200, 100, 72, 65535);
    // A block of 30 × 20 pixels at (50, 10) from the top left, with a white pixel of its own.
    std::vector<std::uint16_t> block;
    for (std::uint32_t y = 10; y < 30; ++y)
        for (std::uint32_t x = 50; x < 80; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t v = x == 60 && y == 15 ? 65535 : static_cast<std::uint16_t>(20000 + 500 * c + x);
                inked.pixels[(std::size_t{y} * 200 + x) * 3 + c] = v;
                block.push_back(v);
            }
    const std::vector<PageRaster> pages{inked, grey_page(200, 100, 72, 65535), grey_page(200, 100, 72, 60000)};
    const auto pdf = pout::write(pages, pcol::PrintColorSettings{}, "");
    ASSERT_TRUE(pdf) << pdf.error().message();
    const zorva_test::TempDir dir;
    const auto file = print_output_samples::save(dir, "paper.pdf", *pdf);
    const auto check = zorva_test::run("qpdf --check " + zorva_test::shell_quote(file));
    EXPECT_EQ(check.status, 0) << check.output;
    const auto stream = [&](int object) {
        const auto out = dir / ("object-" + std::to_string(object));
        const auto r = zorva_test::run("qpdf --show-object=" + std::to_string(object) + " --filtered-stream-data " +
                                           zorva_test::shell_quote(file) + " > " + zorva_test::shell_quote(out),
                                       zorva_test::Stderr::dropped);
        EXPECT_EQ(r.status, 0) << object;
        return zorva_test::read_file(out);
    };
    const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };

    // 1 catalog, 2 pages, 3 information; page 4 with the profile 5, image 6 and contents 7;
    // page 8 with its contents 9; page 10 with image 11 and contents 12.
    const auto read = print_output_samples::read_back(file);
    EXPECT_EQ(read.xref, "xref ok");
    EXPECT_NE(read.dict.at(6).find("/Width 30 /Height 20 "), std::string::npos) << read.dict.at(6);
    EXPECT_EQ(text(stream(7)), "q 30 0 0 20 50 70 cm /Im0 Do Q\n");
    auto job = pcol::PrintColorJob::create({});
    ASSERT_TRUE(job);
    const auto image = job->page_image(30, 20, block);
    ASSERT_TRUE(image);
    EXPECT_TRUE(stream(6) == image->data);
    EXPECT_NE(read.dict.at(8).find("/XObject << >>"), std::string::npos) << read.dict.at(8);
    EXPECT_EQ(text(stream(9)), "");
    EXPECT_NE(read.dict.at(11).find("/Width 200 /Height 100 "), std::string::npos) << read.dict.at(11);
    EXPECT_EQ(text(stream(12)), "q 200 0 0 100 0 0 cm /Im0 Do Q\n");
}

}  // namespace
