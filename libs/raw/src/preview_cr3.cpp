// The JPEGs of a CR3 file's THMB and PRVW boxes, found by walking its boxes and by searching
// the payloads of uuid boxes, whose layouts vary between bodies.
#include "bytes_at.h"
#include "preview_detail.h"

namespace zorva::raw::preview::detail {
namespace {

constexpr int MAX_DEPTH = 16;

// Both offsets are absolute positions in the file. The type views the file's own bytes, so a Box
// must not outlive them.
struct Box {
    std::uint64_t payload = 0, end = 0;
    std::string_view type;
};

// Needs pos <= end <= f.size(), since end - pos is unsigned and would wrap. Size 1 means that the
// real size follows as 64 bits, size 0 that the box runs to the end of the enclosing range.
std::optional<Box> box_at(Bytes f, std::uint64_t pos, std::uint64_t end) {
    if (end - pos < 8) return std::nullopt;
    std::uint64_t size = *bytes_at::be32(f, pos);
    std::uint64_t header = 8;
    if (size == 1) {
        if (end - pos < 16) return std::nullopt;
        size = *bytes_at::be64(f, pos + 8);
        header = 16;
    } else if (size == 0) {
        size = end - pos;
    }
    // Keeps payload <= end for the callers' subtractions, and makes each step of level at least 8
    // bytes.
    if (size < header || size > end - pos) return std::nullopt;
    return Box{pos + header, pos + size, {reinterpret_cast<const char*>(f.data() + pos + 4), 4}};
}

class Finder {
public:
    explicit Finder(Bytes f) : f_(f) {}

    void level(std::uint64_t start, std::uint64_t end, int child_depth) {
        for (std::uint64_t pos = start; end - pos >= 8;) {
            const auto box = box_at(f_, pos, end);
            // A malformed box ends this level only: the parent goes on after its own box, and best
            // keeps what was found.
            if (!box) return;
            if (box->type == "THMB" || box->type == "PRVW") {
                test(box->payload, box->end);
            } else if (box->type == "uuid") {
                search(box->payload, box->end);
            } else if (box->type == "moov" || box->type == "trak" || box->type == "mdia" || box->type == "minf" ||
                       box->type == "stbl" || box->type == "udta") {
                if (child_depth < MAX_DEPTH) level(box->payload, box->end, child_depth + 1);
            } else if (box->type == "meta") {
                // meta carries four bytes of version and flags before its children.
                if (child_depth < MAX_DEPTH && box->end - box->payload >= 4)
                    level(box->payload + 4, box->end, child_depth + 1);
            }
            pos = box->end;
        }
    }

    // Box types found anywhere in a payload, their size in the four bytes before.
    void search(std::uint64_t start, std::uint64_t end) {
        for (const std::string_view type : {"PRVW", "THMB"}) {
            for (std::uint64_t h = start; end - h >= 4;) {
                if (!bytes_at::text(f_, h, type)) {
                    ++h;
                    continue;
                }
                // Before offset 4 the size word would lie outside the payload.
                if (h - start >= 4) {
                    const std::uint64_t box = h - 4, size = *bytes_at::be32(f_, box);
                    if (size >= 8 && size <= end - box) test(box + 8, box + size);
                }
                h += 4;
            }
        }
    }

    std::optional<Bytes> best;

private:
    void test(std::uint64_t payload, std::uint64_t end) {
        if (end - payload < 16) return;
        const std::uint64_t length = *bytes_at::be32(f_, payload + 12);
        // The JPEG begins 16 bytes into the payload, so a payload of 5016 bytes admits a length of
        // at most 5000.
        if (length < 4 || length > end - payload - 16) return;
        const Bytes jpeg = f_.subspan(payload + 16, length);
        if (!frame_header_at(jpeg)) return;
        // On equal sizes the first one found stays.
        if (!best || jpeg.size() > best->size()) best = jpeg;
    }

    Bytes f_;
};

}  // namespace

std::optional<Bytes> scan_cr3_boxes(Bytes file) {
    Finder finder(file);
    finder.level(0, file.size(), 0);
    return finder.best;
}

}  // namespace zorva::raw::preview::detail
