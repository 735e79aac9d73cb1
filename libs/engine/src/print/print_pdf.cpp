/*
 * Writes a PDF 1.6 document into one byte buffer. write validates all its input, reserves object
 * numbers through Writer, and then emits each page's profiles, images, content stream and page
 * object. The page tree, the catalog and the information dictionary follow, as they need what the
 * pages produced. Writer notes the byte offset of each object as it is written, and the
 * cross-reference table at the end is built from those offsets. ProfileTable shares the same
 * Writer and stores equal color profiles once.
 */
#include "zorva/engine/print/print_pdf.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/print/flate.h"

namespace zorva::engine::print_pdf {

namespace {

// A count other than 1 or 4 falls through to RGB.
std::string_view device_space(std::uint8_t components) {
    return components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
}

bool usable_page_length(double v) { return std::isfinite(v) && v > 0 && v <= MAX_PAGE_POINTS; }

// Runs before any output, so write can use sizes, placements and component counts without testing
// them again.
std::expected<void, std::string> check_document(std::span<const PdfPage> pages, const PdfInfo& info) {
    if (pages.empty()) return std::unexpected(std::string("there are no pages to write"));
    if (pages.size() > MAX_PAGES) return std::unexpected(fmt::format("a document holds at most {} pages", MAX_PAGES));
    // Counts from 1 so that the messages name pages as a reader would.
    for (std::size_t k = 1; k <= pages.size(); ++k) {
        const PdfPage& page = pages[k - 1];
        if (!usable_page_length(page.width) || !usable_page_length(page.height))
            return std::unexpected(fmt::format("page {} has no usable size", k));
        if (page.images.size() > MAX_IMAGES_PER_PAGE)
            return std::unexpected(fmt::format("page {} has more than {} images", k, MAX_IMAGES_PER_PAGE));
        for (const auto& [image, at] : page.images) {
            if (auto ok = image.check(); !ok) return std::unexpected(fmt::format("page {}: {}", k, ok.error()));
            const bool finite = std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.width) &&
                                std::isfinite(at.height);
            // Only the size has to be positive; x and y may be negative, which puts part of the
            // image off the page.
            if (!finite || at.width <= 0 || at.height <= 0)
                return std::unexpected(fmt::format("page {}: an image has no usable placement", k));
        }
    }
    if (info.output_intent) {
        const auto c = info.output_intent->components;
        if (c != 1 && c != 3 && c != 4)
            return std::unexpected(std::string("the output intent's profile has 1, 3 or 4 components"));
    }
    return {};
}

// Profiles written so far, found by their bytes.
class ProfileTable {
public:
    explicit ProfileTable(Writer& w) : w_(w) {}

    // Returns the number of the profile's object and writes that object on first use. It therefore
    // has to be called between other objects, never while one is being put together in the buffer.
    std::expected<std::uint64_t, std::string> object_of(const ProfileBytes& profile, std::uint8_t components) {
        // Comparing the handles first spares a byte comparison when images share one buffer; equal
        // bytes in separate buffers match too.
        for (const auto& [bytes, number] : written_)
            if (bytes == profile || *bytes == *profile) return number;
        auto packed = flate(*profile);
        if (!packed) return std::unexpected(std::move(packed.error()));
        const std::uint64_t number = w_.new_object();
        w_.object(number,
                  fmt::format("<< /N {} /Alternate {} /Filter /FlateDecode /Length {} >>", components,
                              device_space(components), packed->size()),
                  std::span<const std::uint8_t>(*packed));
        written_.emplace_back(profile, number);
        return number;
    }

private:
    // Held by reference, so the Writer has to outlive the table.
    Writer& w_;
    std::vector<std::pair<ProfileBytes, std::uint64_t>> written_;
};

}  // namespace

// Numbers start at 1, since PDF keeps object 0 for the free list; the offset of object n is at
// offsets[n - 1]. It stays 0 until object() is called, so a number can be referred to before its
// object is written.
std::uint64_t Writer::new_object() {
    offsets.push_back(0);
    return offsets.size();
}

void Writer::append(std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void Writer::object(std::uint64_t number, std::string_view dictionary, std::optional<std::span<const std::uint8_t>> stream) {
    // The offset must point at the object's first byte, so it is taken before anything is
    // appended.
    if (number >= 1 && number <= offsets.size()) offsets[number - 1] = out.size();
    append(fmt::format("{} 0 obj\n", number));
    append(dictionary);
    if (stream) {
        // A line break has to follow the stream keyword. The one before endstream isn't part of
        // the data, so the caller's /Length counts the stream's bytes alone.
        append("\nstream\n");
        out.insert(out.end(), stream->begin(), stream->end());
        append("\nendstream");
    }
    append("\nendobj\n");
}

std::string num(double x) {
    if (!std::isfinite(x)) return "0";
    std::string s = fmt::format("{:.4f}", x);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s.empty() || s == "-0") return "0";
    return s;
}

// Printable ASCII becomes a literal string in parentheses; anything else, control characters
// included, becomes a hex string of UTF-16 units.
std::string text(std::string_view s) {
    bool plain = true;
    for (unsigned char c : s) plain = plain && c >= 0x20 && c <= 0x7E;
    if (plain) {
        std::string out = "(";
        for (char c : s) {
            // An unescaped parenthesis or backslash could end the string early or change its
            // meaning.
            if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        out.push_back(')');
        return out;
    }
    // FEFF is the byte order mark by which a PDF reader knows the string as big-endian UTF-16.
    std::string out = "<FEFF";
    const auto unit = [&out](std::uint32_t u) { out += fmt::format("{:04X}", u); };
    for (char32_t c : base::code_points(s)) {
        // Code points above FFFF take a surrogate pair: for U+1F600, v is F600, its upper bits
        // give D83D and its lower ten bits DE00.
        if (c >= 0x10000) {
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

std::expected<std::vector<std::uint8_t>, std::string> write(std::span<const PdfPage> pages, const PdfInfo& info) {
    if (auto ok = check_document(pages, info); !ok) return std::unexpected(std::move(ok.error()));
    Writer w;
    // The four bytes above 127 in the comment line tell other programs that the file is binary.
    w.append(std::string_view("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n", 15));
    // Reserved now because pages name the tree as their parent, but written last, when the list of
    // pages is complete.
    const std::uint64_t catalog = w.new_object();
    const std::uint64_t tree = w.new_object();
    const std::uint64_t information = w.new_object();
    ProfileTable profiles(w);

    // Stays 0 only without an output intent, and then it isn't used.
    std::uint64_t intent_profile = 0;
    if (info.output_intent) {
        auto n = profiles.object_of(info.output_intent->profile, info.output_intent->components);
        if (!n) return std::unexpected(std::move(n.error()));
        intent_profile = *n;
    }

    std::string kids;
    for (const PdfPage& page : pages) {
        const std::uint64_t page_object = w.new_object();
        std::string resources, content;
        for (std::size_t i = 0; i < page.images.size(); ++i) {
            const auto& [image, at] = page.images[i];
            std::string space(device_space(image.components));
            if (image.profile) {
                auto n = profiles.object_of(image.profile, image.components);
                if (!n) return std::unexpected(std::move(n.error()));
                space = fmt::format("[/ICCBased {} 0 R]", *n);
            }
            const std::uint64_t image_object = w.new_object();
            // Declared outside the branch because stream may point into it until the object is
            // written.
            std::vector<std::uint8_t> packed;
            std::span<const std::uint8_t> stream = image.data;
            std::string_view filter = "/FlateDecode";
            unsigned bits = image.bits;
            // Raw samples are compressed here. JPEG data passes unchanged under its own filter,
            // and the remaining case is passed on as data that is already deflated.
            if (image.kind == PdfImage::Kind::Samples) {
                auto z = flate(image.data);
                if (!z) return std::unexpected(std::move(z.error()));
                packed = std::move(*z);
                stream = packed;
            } else if (image.kind == PdfImage::Kind::Jpeg) {
                filter = "/DCTDecode";
                bits = 8;
            }
            w.object(image_object,
                     fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} "
                                 "/BitsPerComponent {} /Filter {} /Length {} >>",
                                 image.width, image.height, space, bits, filter, stream.size()),
                     stream);
            // The name has to match the one in the content stream. Names start again at Im0 on
            // each page, since every page has its own resources.
            resources += fmt::format("/Im{} {} 0 R ", i, image_object);
            // An image fills the unit square, so the matrix scales it to its size and moves it to
            // x, y. The q and Q around it keep one image's matrix from acting on the next.
            content += fmt::format("q {} 0 0 {} {} {} cm /Im{} Do Q\n", num(at.width), num(at.height), num(at.x),
                                   num(at.y), i);
        }
        // Written for a page without images too, as an empty compressed stream.
        const std::uint64_t content_object = w.new_object();
        auto z = flate(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
        if (!z) return std::unexpected(std::move(z.error()));
        w.object(content_object, fmt::format("<< /Filter /FlateDecode /Length {} >>", z->size()),
                 std::span<const std::uint8_t>(*z));
        // Comes after its images and content although its number is lower; order in the file is
        // free because readers find objects by offset.
        w.object(page_object,
                 fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Resources << /XObject << {}>> >> "
                             "/Contents {} 0 R >>",
                             tree, num(page.width), num(page.height), resources, content_object));
        if (!kids.empty()) kids.push_back(' ');
        kids += fmt::format("{} 0 R", page_object);
    }

    w.object(tree, fmt::format("<< /Type /Pages /Count {} /Kids [{}] >>", pages.size(), kids));
    std::string intent;
    if (info.output_intent)
        intent = fmt::format(
            " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Custom) /Info {} "
            "/DestOutputProfile {} 0 R >>]",
            text(info.output_intent->name), intent_profile);
    w.object(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R{} >>", tree, intent));
    std::string document = "<< /Producer (Kelvara Zorva)";
    if (info.title) document += " /Title " + text(*info.title);
    document += " >>";
    w.object(information, document);

    // Taken before the table is appended, as startxref has to give the table's first byte. The
    // size is one more than the objects written, for entry 0.
    const std::uint64_t xref = w.out.size();
    const std::size_t size = w.offsets.size() + 1;
    std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
    table.reserve(table.size() + 20 * w.offsets.size());
    // Readers find entries by position, so each must be exactly 20 bytes, the space before the
    // line break included: offset 15 becomes 0000000015 00000 n. Every reserved number has to be
    // written by now, or its entry would still say 0.
    for (std::uint64_t offset : w.offsets) table += fmt::format("{:010} 00000 n \n", offset);
    w.append(table);
    w.append(fmt::format("trailer\n<< /Size {} /Root {} 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n", size, catalog,
                         information, xref));
    return std::move(w.out);
}

}  // namespace zorva::engine::print_pdf
