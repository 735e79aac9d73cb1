/*
 * Writes a PDF from front to back, one image to a page, without ever seeking in the output. create
 * puts the header, image_page adds three objects for each page, and finish adds the page tree, the
 * catalog, the cross-reference table and the trailer before it closes the sink. The bytes all go
 * through Pdf::put, which keeps position_; object and stream note that position in offsets_, from
 * which the table is built. MemorySink gathers a string, while FileSink buffers small pieces for a
 * descriptor owned by File. An error is returned at once and leaves the output incomplete.
 */
#include "zorva/print/pdf.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "zorva/print/numbers.h"

namespace zorva::print::pdf {

using print::PrintError;
using print::PrintResult;
using print::failure;
using print::invalid;
using print::too_large;

namespace {

// The second line is a comment with bytes above 127, the usual sign to other programs that the
// file is binary.
constexpr std::string_view PDF_HEADER{"%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15};

std::unexpected<PrintError> pdf_system_error(int err) {
    return failure(base::kind_of_errno(err), fmt::format("PDF: {}", std::strerror(err)));
}

// Stops at the largest value instead of wrapping round to a small, believable offset.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// The source is left with -1, so just one File closes the descriptor.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test, moving a File onto itself would close the descriptor it is to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

// Hands the descriptor to the caller, who must then close it; the destructor sees -1 and does
// nothing.
int File::release() noexcept { return std::exchange(fd_, -1); }

PrintResult<void> MemorySink::put(std::string_view bytes) {
    bytes_.append(bytes);
    return {};
}

// Moves the text out, so the sink is spent afterwards.
PrintResult<std::string> MemorySink::close() { return std::move(bytes_); }

FileSink::FileSink(File file) : file_(std::move(file)) { buffer_.reserve(BUFFER_BYTES); }

// write may take only part of the bytes, so the loop goes on with the rest until none is left.
PrintResult<void> FileSink::drain(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(file_.fd(), bytes.data(), bytes.size());
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            return pdf_system_error(errno);
        }
        // A write of nothing is made an I/O error, as the loop might otherwise run for ever.
        if (n == 0) return pdf_system_error(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Gathers small pieces so that each doesn't cost a system call. A piece that exactly fills the
// buffer is still held.
PrintResult<void> FileSink::put(std::string_view bytes) {
    if (buffer_.size() + bytes.size() <= BUFFER_BYTES) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return {};
    }
    const std::string_view held(buffer_.data(), buffer_.size());
    // The held bytes come before the new ones in the file, so they must go out first, even when
    // the new piece bypasses the buffer.
    if (auto r = drain(held); !r) return r;
    buffer_.clear();
    // A large piece (a page's JPEG) goes straight to the file rather than through the buffer.
    if (bytes.size() >= BUFFER_BYTES) return drain(bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

// Writes what is still buffered and passes on the open file. The descriptor is not closed here;
// that is up to the File returned.
PrintResult<File> FileSink::close() {
    if (auto r = drain(std::string_view(buffer_.data(), buffer_.size())); !r) return std::unexpected(r.error());
    buffer_.clear();
    return std::move(file_);
}

template <class Sink>
PrintResult<Pdf<Sink>> Pdf<Sink>::create(Sink sink) {
    Pdf pdf(std::move(sink));
    // The header goes through put so that position_ counts it and the first object's offset comes
    // out as 15.
    if (auto r = pdf.put(PDF_HEADER); !r) return std::unexpected(r.error());
    return pdf;
}

template <class Sink>
PrintResult<void> Pdf<Sink>::put(std::string_view bytes) {
    if (auto r = sink_.put(bytes); !r) return r;
    // Advances only after the sink took the bytes. Output sent to the sink by another way would
    // shift the offsets that follow.
    position_ = saturating_add(position_, bytes.size());
    return {};
}

template <class Sink>
PrintResult<void> Pdf<Sink>::object(std::uint64_t number, std::string_view body) {
    // Objects may come in any order, so the table grows to the highest number seen. Slot 0 belongs
    // to no object.
    if (offsets_.size() <= number) offsets_.resize(number + 1, 0);
    // Must be noted before the head is written, since the offset is that of the object's number.
    offsets_[number] = position_;
    const std::string head = fmt::format("{} 0 obj\n", number);
    for (const std::string_view piece : {std::string_view(head), body, std::string_view("\nendobj\n")})
        if (auto r = put(piece); !r) return r;
    return {};
}

template <class Sink>
PrintResult<void> Pdf<Sink>::stream(std::uint64_t number, std::string_view dictionary,
                                                   std::string_view data) {
    // Written piece by piece, so that a page's JPEG is never copied into an object body.
    if (offsets_.size() <= number) offsets_.resize(number + 1, 0);
    offsets_[number] = position_;
    // Length counts the data alone, not the newline put before endstream.
    const std::string head = fmt::format("{} 0 obj\n<< {} /Length {} >>\nstream\n", number, dictionary, data.size());
    for (const std::string_view piece : {std::string_view(head), data, std::string_view("\nendstream\nendobj\n")})
        if (auto r = put(piece); !r) return r;
    return {};
}

template <class Sink>
PrintResult<void> Pdf<Sink>::image_page(std::span<const std::uint8_t> jpeg, std::uint64_t pixel_width,
                                                       std::uint64_t pixel_height, std::string_view extra,
                                                       double page_width, double page_height) {
    const std::uint64_t k = pages_.size();
    // Objects 1 and 2 are kept for the catalog and the page tree. The first page takes 3, 4 and 5,
    // the second 6, 7 and 8.
    const std::uint64_t page = 3 * k + 3, contents = 3 * k + 4, image = 3 * k + 5;
    const std::string body = fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /XObject << /Im {} 0 R >> >> "
        "/Contents {} 0 R{} >>",
        print::two_decimals(page_width), print::two_decimals(page_height), image, contents, extra);
    if (auto r = object(page, body); !r) return r;
    // PDF draws an image into a unit square, so the matrix stretches it to the whole page. Any
    // difference in proportions would show as distortion.
    const std::string drawing = fmt::format("q {} 0 0 {} 0 0 cm /Im Do Q", print::two_decimals(page_width),
                                            print::two_decimals(page_height));
    if (auto r = stream(contents, "", drawing); !r) return r;
    // The JPEG is embedded as it is and the reader decodes it. The dictionary states RGB with 8
    // bits, so the JPEG has to match that and the given pixel size.
    const std::string dictionary = fmt::format(
        "/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Filter /DCTDecode",
        pixel_width, pixel_height);
    const std::string_view data(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    if (auto r = stream(image, dictionary, data); !r) return r;
    // The page counts only once its three objects are out. Its number also decides the next page's
    // numbers.
    pages_.push_back(page);
    return {};
}

// Consumes the document. The page tree comes last because its list of pages is not known earlier;
// the pages already refer to it by its fixed number 2.
template <class Sink>
PrintResult<typename Sink::Output> Pdf<Sink>::finish(std::string_view extra) && {
    if (pages_.empty()) return invalid("PDF: no pages");
    std::string kids;
    for (const std::uint64_t page : pages_) {
        if (!kids.empty()) kids += ' ';
        kids += fmt::format("{} 0 R", page);
    }
    if (auto r = object(2, fmt::format("<< /Type /Pages /Count {} /Kids [{}] >>", pages_.size(), kids)); !r)
        return std::unexpected(r.error());
    if (auto r = object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R{} >>", extra)); !r)
        return std::unexpected(r.error());
    // Taken before the table is put, as startxref must point at the table's first byte.
    const std::uint64_t xref = position_;
    // The count includes the free entry 0, so a document of one page, with objects 1 to 5, says 6.
    // Entries have a fixed length of 20 bytes, which is why a space stands before each newline.
    std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets_.size());
    for (std::size_t i = 1; i < offsets_.size(); ++i) table += fmt::format("{:010} 00000 n \n", offsets_[i]);
    table += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets_.size(), xref);
    if (auto r = put(table); !r) return std::unexpected(r.error());
    return sink_.close();
}

// The member templates are defined here and not in the header, so each sink in use needs its own
// instantiation.
template class Pdf<MemorySink>;
template class Pdf<FileSink>;

}  // namespace zorva::print::pdf
