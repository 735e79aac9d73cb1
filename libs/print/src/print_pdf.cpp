/*
 * Writes a PDF 1.6 file object by object into a sink. Document::create puts out the header,
 * reserves the first three object numbers and stores the output intent's profile; each page() call
 * then appends its images, profiles, content and page object. finish() fills the reserved objects,
 * which need the complete page list, and ends with the cross-reference table. That table rests on
 * two pieces of shared state, the byte position and the offset of each object, so output has to
 * pass through put(). write() runs the whole sequence in memory after checking all its pages.
 */
#include "zorva/print/print_pdf.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/print/flate.h"

namespace zorva::print::print_pdf {

using print::PrintError;
using print::PrintResult;
using print::invalid;
using print::too_large;

namespace {

// Any count other than 1 or 4 is named RGB, so callers have to rule out odd counts beforehand, as
// check_intent does for the output intent.
std::string_view device_space(std::uint8_t components) {
    return components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
}

bool usable_page_length(double v) { return std::isfinite(v) && v > 0 && v <= MAX_PAGE_POINTS; }

// Page k counted from 1.
PrintResult<void> check_page(const PdfPage& page, std::size_t k) {
    if (!usable_page_length(page.width) || !usable_page_length(page.height))
        return invalid(fmt::format("page {} has no usable size", k));
    if (page.images.size() > MAX_IMAGES_PER_PAGE)
        return too_large(fmt::format("page {} has more than {} images", k, MAX_IMAGES_PER_PAGE));
    for (const auto& [image, at] : page.images) {
        // The image's own error is kept and gets the page number in front, so the caller can tell
        // which page it came from.
        if (auto ok = image.check(); !ok)
            return std::unexpected(std::move(ok.error()).within(fmt::format("page {}: ", k)));
        const bool finite =
            std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.width) && std::isfinite(at.height);
        // Only the size has to be positive. A placement may have negative coordinates or reach
        // over the page's edge.
        if (!finite || at.width <= 0 || at.height <= 0)
            return invalid(fmt::format("page {}: an image has no usable placement", k));
    }
    return {};
}

PrintResult<void> check_intent(const PdfInfo& info) {
    if (!info.output_intent) return {};
    const auto c = info.output_intent->components;
    if (c != 1 && c != 3 && c != 4) return invalid("the output intent's profile has 1, 3 or 4 components");
    return {};
}

// Runs over all pages before the first byte is produced, so an unusable last page is refused
// before the earlier ones are compressed.
PrintResult<void> check_document(std::span<const PdfPage> pages, const PdfInfo& info) {
    if (pages.empty()) return invalid("there are no pages to write");
    if (pages.size() > MAX_PAGES) return too_large(fmt::format("a document holds at most {} pages", MAX_PAGES));
    for (std::size_t k = 1; k <= pages.size(); ++k)
        if (auto ok = check_page(pages[k - 1], k); !ok) return ok;
    return check_intent(info);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Only reserves a number, counted from 1 because entry 0 of the table is not a real object. The
// offset stays 0 until object() writes the body, so each reserved number must be written before
// the table is.
template <class Sink>
std::uint64_t Document<Sink>::new_object() {
    offsets_.push_back(0);
    return offsets_.size();
}

template <class Sink>
PrintResult<void> Document<Sink>::put(std::string_view bytes) {
    if (auto r = sink_.put(bytes); !r) return r;
    // Advanced only after the sink has accepted the bytes, so it equals the file offset of the
    // next byte. The object offsets and startxref are taken from it.
    position_ += bytes.size();
    return {};
}

template <class Sink>
PrintResult<void> Document<Sink>::put(std::span<const std::uint8_t> bytes) {
    return put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

template <class Sink>
PrintResult<void> Document<Sink>::object(std::uint64_t number, std::string_view dictionary,
                                         std::optional<std::span<const std::uint8_t>> stream) {
    // Recorded before the first byte of the object goes out, because the table must point at its
    // number. The range check keeps number 0 from indexing in front of the vector.
    if (number >= 1 && number <= offsets_.size()) offsets_[number - 1] = position_;
    // Piece by piece: an image's samples are never copied into the object's text.
    if (auto r = put(fmt::format("{} 0 obj\n", number)); !r) return r;
    if (auto r = put(dictionary); !r) return r;
    if (stream) {
        if (auto r = put(std::string_view("\nstream\n")); !r) return r;
        if (auto r = put(*stream); !r) return r;
        // The line break before endstream is not part of the data: the dictionary's /Length counts
        // the stream's bytes alone.
        if (auto r = put(std::string_view("\nendstream")); !r) return r;
    }
    return put(std::string_view("\nendobj\n"));
}

// A profile already written is found by its bytes.
template <class Sink>
PrintResult<std::uint64_t> Document<Sink>::profile_object(const ProfileBytes& profile, std::uint8_t components) {
    // Comparing the pointers first spares a byte comparison when pages share one profile buffer;
    // equal bytes in separate buffers are still found.
    for (const auto& [bytes, number] : profiles_)
        if (bytes == profile || *bytes == *profile) return number;
    auto packed = flate(*profile);
    if (!packed) return std::unexpected(std::move(packed.error()));
    // Taken after the compression has succeeded, so a failure there leaves no reserved number
    // without an object.
    const std::uint64_t number = new_object();
    const std::string dictionary = fmt::format("<< /N {} /Alternate {} /Filter /FlateDecode /Length {} >>",
                                               components, device_space(components), packed->size());
    if (auto r = object(number, dictionary, std::span<const std::uint8_t>(*packed)); !r)
        return std::unexpected(std::move(r.error()));
    profiles_.emplace_back(profile, number);
    return number;
}

template <class Sink>
PrintResult<Document<Sink>> Document<Sink>::create(Sink sink, PdfInfo info) {
    if (auto ok = check_intent(info); !ok) return std::unexpected(std::move(ok.error()));
    Document doc(std::move(sink), std::move(info));
    // The length is 9 + 1 + 4 + 1 = 15 bytes. The four bytes above 0x7F in the second line mark
    // the file as binary for programs that would otherwise treat it as text.
    if (auto r = doc.put(std::string_view("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n", 15)); !r)
        return std::unexpected(std::move(r.error()));
    // These must be the first numbers handed out: page() refers to object 2 as the parent, and
    // finish() writes 1, 2 and 3 by their literal numbers.
    for (int i = 0; i < 3; ++i) doc.new_object();  // catalog, page tree, information
    if (const auto& intent = doc.info_.output_intent) {
        // Going through profile_object also registers the profile, so page images with the same
        // bytes refer to this object instead of storing another copy.
        auto n = doc.profile_object(intent->profile, intent->components);
        if (!n) return std::unexpected(std::move(n.error()));
        doc.intent_profile_ = *n;
    }
    return doc;
}

template <class Sink>
PrintResult<void> Document<Sink>::page(const PdfPage& page) {
    if (pages_ >= MAX_PAGES) return too_large(fmt::format("a document holds at most {} pages", MAX_PAGES));
    if (auto ok = check_page(page, pages_ + 1); !ok) return ok;
    // Reserved first but written last, since its dictionary needs the numbers of the images and
    // the content. Objects may stand in the file in any order because the table locates them.
    const std::uint64_t page_object = new_object();
    std::string resources, content;
    for (std::size_t i = 0; i < page.images.size(); ++i) {
        const auto& [image, at] = page.images[i];
        std::string space(device_space(image.components));
        if (image.profile) {
            auto n = profile_object(image.profile, image.components);
            if (!n) return std::unexpected(std::move(n.error()));
            space = fmt::format("[/ICCBased {} 0 R]", *n);
        }
        const std::uint64_t image_object = new_object();
        // Owns the compressed samples that `stream` may point to, so it has to live until object()
        // has written them.
        std::vector<std::uint8_t> packed;
        std::span<const std::uint8_t> stream = image.data;
        // Data that is neither raw samples nor JPEG goes out unchanged under this filter, so it
        // must already be Flate data with the bit depth given in image.bits.
        std::string_view filter = "/FlateDecode";
        unsigned bits = image.bits;
        if (image.kind == PdfImage::Kind::Samples) {
            auto z = flate(image.data);
            if (!z) return std::unexpected(std::move(z.error()));
            packed = std::move(*z);
            stream = packed;
        } else if (image.kind == PdfImage::Kind::Jpeg) {
            filter = "/DCTDecode";
            // The JPEG decoder yields 8-bit samples, whatever image.bits says.
            bits = 8;
        }
        const std::string dictionary = fmt::format(
            "<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} /BitsPerComponent {} /Filter {} "
            "/Length {} >>",
            image.width, image.height, space, bits, filter, stream.size());
        if (auto r = object(image_object, dictionary, stream); !r) return r;
        resources += fmt::format("/Im{} {} 0 R ", i, image_object);
        // An image fills the unit square, and cm scales it and moves its lower left corner to x,
        // y. A 288 x 432 image at 18, 18 gives "q 288 0 0 432 18 18 cm /Im0 Do Q"; the q and Q
        // keep one image's matrix from acting on the next.
        content += fmt::format("q {} 0 0 {} {} {} cm /Im{} Do Q\n", num(at.width), num(at.height), num(at.x),
                               num(at.y), i);
    }
    const std::uint64_t content_object = new_object();
    auto z = flate(bytes_of(content));
    if (!z) return std::unexpected(std::move(z.error()));
    const std::string contents = fmt::format("<< /Filter /FlateDecode /Length {} >>", z->size());
    if (auto r = object(content_object, contents, std::span<const std::uint8_t>(*z)); !r) return r;
    const std::string dictionary = fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /XObject << {}>> >> /Contents {} 0 R >>",
        num(page.width), num(page.height), resources, content_object);
    if (auto r = object(page_object, dictionary); !r) return r;
    // The page joins the list and the count only after its object has been written, so a page that
    // failed is not referred to by the page tree.
    if (!kids_.empty()) kids_.push_back(' ');
    kids_ += fmt::format("{} 0 R", page_object);
    ++pages_;
    return {};
}

template <class Sink>
PrintResult<typename Sink::Output> Document<Sink>::finish() && {
    // Checked before anything more is written. The method consumes the document, as its && says,
    // because closing the sink ends the output.
    if (pages_ == 0) return invalid("there are no pages to write");
    if (auto r = object(2, fmt::format("<< /Type /Pages /Count {} /Kids [{}] >>", pages_, kids_)); !r)
        return std::unexpected(std::move(r.error()));
    std::string intent;
    if (info_.output_intent)
        intent = fmt::format(
            " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Custom) /Info {} "
            "/DestOutputProfile {} 0 R >>]",
            text(info_.output_intent->name), intent_profile_);
    if (auto r = object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R{} >>", intent)); !r)
        return std::unexpected(std::move(r.error()));
    std::string information = "<< /Producer (Kelvara Zorva)";
    if (info_.title) information += " /Title " + text(*info_.title);
    information += " >>";
    if (auto r = object(3, information); !r) return std::unexpected(std::move(r.error()));

    const std::uint64_t xref = position_;
    // One more than the number of objects, since entry 0 counts too: 8 objects give a size of 9.
    const std::size_t size = offsets_.size() + 1;
    std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
    table.reserve(table.size() + 20 * offsets_.size() + 64);
    // Readers find an entry by multiplying its index, so each must take exactly 20 bytes: 10
    // digits, a space, 5 digits, a space, the letter, a space and the line break. Offset 1234
    // becomes 0000001234.
    for (std::uint64_t offset : offsets_) table += fmt::format("{:010} 00000 n \n", offset);
    table += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info 3 0 R >>\nstartxref\n{}\n%%EOF\n", size, xref);
    if (auto r = put(table); !r) return std::unexpected(std::move(r.error()));
    return sink_.close();
}

// The member templates are defined in this source file, so a document over another sink needs its
// own line here to link.
template class Document<pdf::MemorySink>;
template class Document<pdf::FileSink>;

// Fixed notation is used because PDF numbers have no exponent form. The four decimals also
// guarantee a point that stops the zero stripping: 100 goes from "100.0000" to "100." and then
// "100", not "1".
std::string num(double x) {
    if (!std::isfinite(x)) return "0";
    std::string s = fmt::format("{:.4f}", x);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.00001 prints as "-0.0000" and is stripped to "-0".
    if (s.empty() || s == "-0") return "0";
    return s;
}

// Printable ASCII becomes a literal string with brackets and backslashes escaped; other text
// becomes UTF-16 in hex behind a byte order mark, so "é" gives <FEFF00E9>. An empty string counts
// as plain and gives ().
std::string text(std::string_view s) {
    bool plain = true;
    for (unsigned char c : s) plain = plain && c >= 0x20 && c <= 0x7E;
    if (plain) {
        std::string out = "(";
        for (char c : s) {
            if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        out.push_back(')');
        return out;
    }
    std::string out = "<FEFF";
    const auto unit = [&out](std::uint32_t u) { out += fmt::format("{:04X}", u); };
    for (char32_t c : base::code_points(s)) {
        if (c >= 0x10000) {
            // A code point past 16 bits needs a surrogate pair. For U+1F600 the remainder is
            // 0xF600: its upper bits 0x3D give D83D and its lower ten, 0x200, give DE00.
            const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(static_cast<std::uint32_t>(c));
        }
    }
    out.push_back('>');
    return out;
}

PrintResult<std::vector<std::uint8_t>> write(std::span<const PdfPage> pages, const PdfInfo& info) {
    if (auto ok = check_document(pages, info); !ok) return std::unexpected(std::move(ok.error()));
    auto doc = MemoryDocument::create(pdf::MemorySink{}, info);
    if (!doc) return std::unexpected(std::move(doc.error()));
    for (const PdfPage& page : pages)
        if (auto r = doc->page(page); !r) return std::unexpected(std::move(r.error()));
    auto bytes = std::move(*doc).finish();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace zorva::print::print_pdf
