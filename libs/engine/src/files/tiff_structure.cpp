/*
 * Finds the byte ranges that a TIFF's directories and their values occupy, then gathers them in
 * one buffer indexed by file offset. Walk takes directory offsets off a stack, parses each
 * directory, records its ranges and pushes the offsets it leads to. Out-of-line values are only
 * recorded there, unless they are pointers to follow; read_tiff_structure afterwards reads every
 * recorded part that lies beyond the head. A null result means there is no structure to use, while
 * an error comes from a failed read.
 */
#include "tiff_structure.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "zorva/raw/sparse.h"
#include "zorva/tiff/walk.h"

namespace zorva::engine::files::detail {
namespace {

// MAX_IFDS counts distinct offsets over the walk, MAX_ENTRIES the entries of one directory,
// MAX_POINTERS the offsets followed from one tag. Reaching one cuts the work short but doesn't
// fail the walk.
constexpr std::uint64_t MAX_IFDS = 1024, MAX_ENTRIES = 8192, MAX_POINTERS = 4096;

// Tags whose values point at directories: sub-IFDs, EXIF, GPS and interoperability.
bool points_at_ifds(std::uint16_t tag) { return tag == 330 || tag == 34665 || tag == 34853 || tag == 40965; }

// Pins the sum instead of letting it wrap: a huge size at offset 100 would otherwise end below its
// own start.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Keeps references to the file and path and a view of the head, so all three must outlive it.
class Walk {
public:
    Walk(const OpenFile& file, const std::string& path, std::span<const std::uint8_t> head)
        : file_(file), path_(path), head_(head) {}

    // The ranges of the structure, read into `kept` (by offset) as they are found.
    std::expected<bool, base::ErrorCause> run(const tiff::StreamHeader& header) {
        const bool big = header.bigtiff;
        // `field` is both the room for an inline value and the width of an offset, the next
        // directory's included.
        const std::uint64_t count_size = big ? 8 : 2, entry_size = big ? 20 : 12, field = big ? 8 : 4;
        ranges_.insert(0, std::min<std::uint64_t>(file_.size(), big ? 16 : 8));
        std::vector<std::uint64_t> stack{header.first_ifd};
        std::unordered_set<std::uint64_t> visited;
        while (!stack.empty()) {
            const std::uint64_t at = stack.back();
            stack.pop_back();
            // Offset 0 ends a chain, and a directory that links back to a visited one is dropped
            // here, which breaks loops. The insert comes last so that offsets past the file's end
            // don't use up the limit.
            if (at == 0 || at >= file_.size() || visited.size() >= MAX_IFDS || !visited.insert(at).second) continue;
            auto count_bytes = bytes(at, count_size);
            if (!count_bytes) return std::unexpected(count_bytes.error());
            if (count_bytes->size() < count_size) continue;
            const std::uint64_t count = std::min(*tiff::load(*count_bytes, 0, static_cast<unsigned>(count_size), header.order), MAX_ENTRIES);
            auto entries = bytes(at + count_size, count * entry_size + field);
            if (!entries) return std::unexpected(entries.error());
            if (!within_limit()) return false;
            const std::span<const std::uint8_t> e(*entries);
            // Takes whole entries only, since the file may end inside the directory; the unchecked
            // loads below rely on it.
            for (std::uint64_t i = 0; (i + 1) * entry_size <= e.size(); ++i) {
                const std::uint64_t p = i * entry_size;
                const auto tag = static_cast<std::uint16_t>(*tiff::load(e, p, 2, header.order));
                const auto type = static_cast<std::uint16_t>(*tiff::load(e, p + 2, 2, header.order));
                const std::uint64_t n = *tiff::load(e, p + 4, big ? 8 : 4, header.order);
                const auto width = tiff::type_size(type);
                std::uint64_t size = 0;
                if (!width || __builtin_mul_overflow(n, *width, &size)) continue;
                // For a classic directory at 8, the first entry's value field is at 8 + 2 + 0 + 8
                // = 18.
                const std::uint64_t value_field = at + count_size + p + (big ? 12 : 8);
                std::uint64_t value_at = value_field;
                // Three 4-byte values need 12 bytes, more than a classic field's 4, so the field
                // holds their offset. Smaller values are already inside the directory's range.
                if (size > field) {
                    value_at = *tiff::load(e, p + (big ? 12 : 8), static_cast<unsigned>(field), header.order);
                    if (value_at >= file_.size()) continue;
                    ranges_.insert(value_at, std::min(sat_add(value_at, size), file_.size()));
                    if (!within_limit()) return false;
                }
                if (!points_at_ifds(tag) || (*width != 4 && *width != 8)) continue;
                const std::uint64_t pointers = std::min(n, MAX_POINTERS);
                auto values = bytes(value_at, pointers * *width);
                if (!values) return std::unexpected(values.error());
                for (std::uint64_t j = 0; (j + 1) * *width <= values->size(); ++j)
                    stack.push_back(*tiff::load(*values, j * *width, static_cast<unsigned>(*width), header.order));
            }
            if (e.size() == count * entry_size + field)
                stack.push_back(*tiff::load(e, count * entry_size, static_cast<unsigned>(field), header.order));
        }
        return true;
    }

    const raw::sparse::Ranges& ranges() const { return ranges_; }

private:
    // [at, at + length) cut at the file's end, read now and counted as structure.
    std::expected<std::vector<std::uint8_t>, base::ErrorCause> bytes(std::uint64_t at, std::uint64_t length) {
        // With 10 bytes left in the file, a request for 40 gives 10. The inner min gives 0 for an
        // offset past the end, where the subtraction would wrap.
        length = std::min({length, file_.size() - std::min(at, file_.size()), STRUCTURE_LIMIT});
        std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
        if (at + length <= head_.size()) {
            std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(at), length, out.begin());
        } else if (auto r = file_.read_at(path_, at, out.data(), length); !r) {
            return std::unexpected(r.error());
        }
        ranges_.insert(at, at + length);
        return out;
    }
    bool within_limit() const { return ranges_.total() <= STRUCTURE_LIMIT; }

    const OpenFile& file_;
    const std::string& path_;
    std::span<const std::uint8_t> head_;
    raw::sparse::Ranges ranges_;
};

}  // namespace

std::expected<std::unique_ptr<SparseBuffer>, base::ErrorCause> read_tiff_structure(const OpenFile& file,
                                                                                   const std::string& path,
                                                                                   std::span<const std::uint8_t> head) {
    const auto header = tiff::stream_header(head);
    if (!header) return nullptr;
    Walk walk(file, path, head);
    auto walked = walk.run(*header);
    if (!walked) return std::unexpected(walked.error());
    if (!*walked) return nullptr;
    // The buffer reaches as far as the structure does, so that the file's own offsets index it.
    std::uint64_t end = head.size();
    for (const auto& [start, stop] : walk.ranges().items()) end = std::max(end, stop);
    auto buffer = std::make_unique<SparseBuffer>(end);
    if (!buffer->ok()) return nullptr;
    std::copy(head.begin(), head.end(), buffer->data());
    for (const auto& [start, stop] : walk.ranges().items()) {
        if (stop <= head.size()) continue;
        // With a head of 1000 bytes, a range from 900 to 1200 needs only the 200 bytes from 1000
        // on.
        const std::uint64_t from = std::max<std::uint64_t>(start, head.size());
        if (auto r = file.read_at(path, from, buffer->data() + from, stop - from); !r) return std::unexpected(r.error());
    }
    return buffer;
}

}  // namespace zorva::engine::files::detail
