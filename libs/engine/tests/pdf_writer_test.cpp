/*
 * Builds small PDF documents from generated JPEG pages and checks the bytes the writer produces.
 * `write_pages` takes either sink through the same steps: create the document, add each page, then
 * finish, which consumes the document and yields the sink's output. The tests look at the exact
 * object layout and cross-reference table, at the errors for an empty document and a full device,
 * and at whether the memory and file sinks agree. The last test also needs qpdf and pdfinfo, which
 * read the result independently of the writer.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/engine/export/encode.h"
#include "zorva/json/value_dump.h"
#include "zorva/print/pdf.h"

namespace {

namespace fs = std::filesystem;
namespace pdf = zorva::print::pdf;
namespace ex = zorva::engine::export_;
using nlohmann::json;

// The channels wrap at 256, so red starts over about every 37 columns (37 * 7 = 259, stored as 3).
// That keeps a large image from being one flat colour with a tiny JPEG. A failed encode is
// recorded and gives an empty vector.
std::vector<std::uint8_t> small_jpeg(std::size_t w, std::size_t h) {
    auto image = zorva::raster::Rgba8Image::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return zorva::raster::Rgba8{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), 90, 255};
    });
    auto bytes = ex::encode_with_metadata(image, ex::ExportOptions{}, std::nullopt);
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// `w` and `h` are the image's pixels, `width` and `height` the page's size in points; the two are
// independent. `extra` goes into the page dictionary as it stands, so a text that isn't empty
// brings its own leading space.
struct PageSpec {
    std::size_t w, h;
    const char* extra;
    double width, height;
};

// Stops at the first error and returns it. The result type follows the sink: text for the memory
// sink, the open file for the file sink.
template <class Sink>
zorva::print::PrintResult<typename Sink::Output> write_pages(Sink sink, const std::vector<PageSpec>& pages,
                                                              std::string_view catalog_extra) {
    auto doc = pdf::Pdf<Sink>::create(std::move(sink));
    if (!doc) return std::unexpected(doc.error());
    for (const auto& p : pages)
        if (auto r = doc->image_page(small_jpeg(p.w, p.h), p.w, p.h, p.extra, p.width, p.height); !r)
            return std::unexpected(r.error());
    return std::move(*doc).finish(catalog_extra);
}

// Writing left the descriptor's offset at the end, hence the seek to the start. The file must have
// been opened for reading as well as writing.
std::string file_text(pdf::File file) {
    std::string out;
    char buf[4096];
    ::lseek(file.fd(), 0, SEEK_SET);
    // Ends at the end of the file and on a read error alike; a short text then fails the caller's
    // comparison.
    for (ssize_t n; (n = ::read(file.fd(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

TEST(PdfWriter, OnePageLaysOutItsObjectsAndCrossReferences) {
    auto bytes = write_pages(pdf::MemorySink{}, {{16, 8, "", 612, 792}}, "");
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string& doc = *bytes;
    // The length is 9 bytes for the version line, then a percent sign, four bytes and a newline:
    // 15. The four bytes above 127 mark the file as binary for programs that would otherwise treat
    // it as text.
    EXPECT_EQ(doc.substr(0, 15), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15));
    // Objects in the order 3, 4, 5, then 2 and 1.
    std::vector<std::size_t> at;
    // The newline in front ties the match to the start of a line, so a reference or a longer
    // number can't be taken for the object.
    for (int n : {3, 4, 5, 2, 1}) at.push_back(doc.find("\n" + std::to_string(n) + " 0 obj\n"));
    for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(at[i], std::string::npos) << i;
        if (i > 0) EXPECT_LT(at[i - 1], at[i]);
    }
    EXPECT_NE(doc.find("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612.00 792.00] /Resources << /XObject << /Im 5 "
                       "0 R >> >> /Contents 4 0 R >>"),
              std::string::npos);
    // Length counts the 35 characters from `q` to `Q`, without the newline before `endstream`. The
    // matrix stretches the image's unit square to the whole page, 612 by 792 points.
    EXPECT_NE(doc.find("4 0 obj\n<<  /Length 35 >>\nstream\nq 612.00 0 0 792.00 0 0 cm /Im Do Q\nendstream\nendobj\n"),
              std::string::npos);
    EXPECT_NE(doc.find("/Type /XObject /Subtype /Image /Width 16 /Height 8 /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8 /Filter /DCTDecode"),
              std::string::npos);
    EXPECT_NE(doc.find("2 0 obj\n<< /Type /Pages /Count 1 /Kids [3 0 R] >>\nendobj\n"), std::string::npos);
    EXPECT_NE(doc.find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"), std::string::npos);
    // Every offset of the table points at its object's first byte, and startxref at "xref".
    const std::size_t xref = doc.rfind("xref\n0 6\n0000000000 65535 f \n");
    ASSERT_NE(xref, std::string::npos);
    for (int n = 1; n <= 5; ++n) {
        // The two header lines take 5 + 4 bytes and the entry for object 0 takes 20, so object 1's
        // entry starts at 29. Each entry is 20 bytes long: object 3's offset is read at 29 + 40 =
        // 69 bytes past `xref`.
        const std::size_t offset = std::stoull(doc.substr(xref + 29 + 20 * (n - 1), 10));
        EXPECT_EQ(doc.compare(offset, std::to_string(n).size() + 7, std::to_string(n) + " 0 obj\n"), 0) << n;
        EXPECT_EQ(doc.substr(xref + 39 + 20 * (n - 1), 10), " 00000 n \n");
    }
    // Size is 6 because it counts object 0 along with the five written ones.
    EXPECT_TRUE(doc.ends_with("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
                              "\n%%EOF\n"));
    EXPECT_EQ(doc.find("/Info"), std::string::npos);
}

TEST(PdfWriter, RefusesWhatCannotBeWritten) {
    auto empty = pdf::MemoryPdf::create(pdf::MemorySink{});
    ASSERT_TRUE(empty);
    // Creating a document without pages is fine; the refusal comes at the end.
    EXPECT_EQ(std::move(*empty).finish("").error().message(), "PDF: no pages");

    // On Linux each write to this device fails with ENOSPC, which gives a full disk without
    // filling one.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // The header fits the buffer; the JPEG of a page is larger than it and is written at once.
    auto doc = pdf::FilePdf::create(pdf::FileSink(pdf::File(full)));
    ASSERT_TRUE(doc) << doc.error();
    auto page = doc->image_page(small_jpeg(400, 300), 400, 300, "", 400, 300);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().message(), "PDF: No space left on device");
    // A small document fails only when the buffer is flushed at the end.
    const int full_again = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full_again, 0);
    // With a 2 by 2 image the pages themselves succeed, so the error has to come out of `finish`.
    auto small = write_pages(pdf::FileSink(pdf::File(full_again)), {{2, 2, "", 10, 10}}, "");
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().message(), "PDF: No space left on device");
}

// Both sinks, checked by qpdf and pdfinfo, with the slideshow's extras in their dictionaries.
TEST(PdfWriter, BothSinksWriteTheSameCheckedDocument) {
    zorva_test::require_tool("qpdf");
    zorva_test::require_tool("pdfinfo");
    zorva_test::TempDir tmp;
    // The pages differ in size and extras, so one page's values can't pass for another's.
    const std::vector<PageSpec> pages{{64, 48, " /Dur 5.00 /Trans << /S /Fade /D 1.00 >>", 640, 480},
                                      {30, 40, " /Dur 2.50", 300, 400},
                                      {300, 200, "", 595.28, 841.89}};
    auto memory = write_pages(pdf::MemorySink{}, pages, " /PageMode /FullScreen");
    ASSERT_TRUE(memory) << memory.error();
    const fs::path part = tmp / "slides.pdf.part";
    // Opened for reading too, because `file_text` reads back through this same descriptor.
    const int fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    auto file = write_pages(pdf::FileSink(pdf::File(fd)), pages, " /PageMode /FullScreen");
    ASSERT_TRUE(file) << file.error();
    ASSERT_GE(file->fd(), 0);
    EXPECT_EQ(file_text(std::move(*file)), *memory);
    const fs::path from_memory = tmp / "memory.pdf";
    zorva_test::write_text(from_memory, *memory);

    for (const fs::path& written : {from_memory, part}) {
        const auto check = zorva_test::run("qpdf --check " + zorva_test::shell_quote(written));
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
        const auto info = zorva_test::run("pdfinfo -l 3 " + zorva_test::shell_quote(written));
        EXPECT_EQ(info.status, 0) << info.output;
        for (const char* line : {"PDF version:     1.4", "Pages:           3", "Page    1 size:  640 x 480 pts",
                                 "Page    2 size:  300 x 400 pts", "Page    3 size:  595.28 x 841.89 pts (A4)"})
            EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
    }

    // Standard error is dropped so that a message can't end up in the JSON text.
    const auto dumped = zorva_test::run("qpdf --json " + zorva_test::shell_quote(from_memory), zorva_test::Stderr::dropped);
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    const json doc = zorva::json::parse_text(dumped.output);
    // qpdf's JSON holds a pair under this key: a header, then the objects.
    const json& objects = doc.at("qpdf").at(1);
    const json& first = objects.at("obj:3 0 R").at("value");
    // The writer's 5.00 equals the integer 5, as the JSON library compares numbers across types.
    EXPECT_EQ(first.at("/Dur"), 5);
    EXPECT_EQ(first.at("/Trans"), (json{{"/S", "/Fade"}, {"/D", 1}}));
    // Each page takes three objects starting at 3, so the second page is object 6 and the third is
    // object 9.
    EXPECT_EQ(objects.at("obj:6 0 R").at("value").at("/Dur"), 2.5);
    EXPECT_FALSE(objects.at("obj:9 0 R").at("value").contains("/Dur"));
    EXPECT_EQ(objects.at("obj:1 0 R").at("value").at("/PageMode"), "/FullScreen");
}

}  // namespace
