// Camera raw or rendered TIFF: a bounded walk over IFD0 and its sub-IFDs.
#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "zorva/codecs/exif.h"
#include "zorva/codecs/sniff.h"

namespace zorva::codecs::sniff {

namespace {

constexpr std::uint16_t TAG_COMPRESSION = 259;
constexpr std::uint16_t TAG_PHOTOMETRIC = 262;
constexpr std::uint16_t TAG_MAKE = 271;
constexpr std::uint16_t TAG_SAMPLES_PER_PIXEL = 277;
constexpr std::uint16_t TAG_SUB_IFDS = 330;
constexpr std::uint16_t TAG_CFA_PATTERN = 33422;
constexpr std::uint16_t TAG_0x7000 = 28672;
constexpr std::uint16_t TAG_DNG_VERSION = 50706;

// Bounds both the IFDs visited and the offsets waiting. No record of visited offsets is kept, so
// this is also what ends a walk through IFDs that point at each other.
constexpr int MAX_IFDS = 16;
constexpr std::uint32_t MAX_SUB_IFDS_PER_ENTRY = 8;

// Any one of these values in a visited IFD is enough to call the file raw.
constexpr std::array<std::uint32_t, 7> RAW_COMPRESSIONS{32767, 32769, 32770, 34316, 34713, 65000, 65535};

// Compares the first four bytes of the make without regard to case, so "SONY" and "Sony
// Corporation" both match. A value shorter than that is passed over and the search goes on.
bool is_sony(const tiff::IfdView& ifd0) {
    for (const tiff::FieldAt e : ifd0) {
        if (e.tag != TAG_MAKE) continue;
        const auto d = ifd0.data(e);
        if (!d || d->size() < 4) continue;
        static constexpr char sony[] = "sony";
        bool match = true;
        for (int i = 0; i < 4; ++i) {
            if (std::tolower(static_cast<unsigned char>((*d)[i])) != sony[i]) match = false;
        }
        if (match) return true;
    }
    return false;
}

// Stops at the first entry with the tag even when it has no readable value; a repeated tag further
// on is not tried.
std::optional<std::uint64_t> first_value(const tiff::IfdView& ifd, std::uint16_t tag) {
    for (const tiff::FieldAt e : ifd) {
        if (e.tag == tag) return ifd.scalar(e);
    }
    return std::nullopt;
}

bool has_tag(const tiff::IfdView& ifd, std::uint16_t tag) {
    for (const tiff::FieldAt e : ifd) {
        if (e.tag == tag) return true;
    }
    return false;
}

}  // namespace

// Returns true at the first sign of raw data. False means that no sign turned up within the visit
// limit, or that the header could not be opened.
bool tiff_is_raw(Bytes b) {
    // Looks at two fixed bytes before any header is parsed; the size test keeps both reads inside
    // the data.
    if (b.size() > 9 && b[8] == 'C' && b[9] == 'R') return true;
    const auto header = exif::open(b);
    if (!header) return false;
    const auto view = [&](std::uint64_t at) { return tiff::IfdView::at(b, *header, at, exif::MAX_ENTRIES); };

    const auto ifd0 = view(header->first_ifd);
    // The make is taken from the first IFD once and then applies to each sub-IFD visited.
    const bool sony = ifd0 && is_sony(*ifd0);

    // Only the last MAX_IFDS pushes can ever be taken before the walk ends, so the stack is
    // kept that short whatever the file declares.
    std::vector<std::uint64_t> stack{header->first_ifd};
    const auto push = [&stack](std::uint64_t offset) {
        stack.push_back(offset);
        if (stack.size() > MAX_IFDS) stack.erase(stack.begin());
    };

    for (int visit = 0; visit < MAX_IFDS; ++visit) {
        if (stack.empty()) return false;
        // Taken from the back, so the offset pushed last is visited first.
        const std::uint64_t at = stack.back();
        stack.pop_back();
        const auto ifd = view(at);
        // An IFD that cannot be viewed still uses up one of the visits.
        if (!ifd) continue;

        // All four conditions must hold in the same IFD. A missing tag gives an empty optional,
        // which equals none of these numbers.
        if (sony && has_tag(*ifd, TAG_CFA_PATTERN) && first_value(*ifd, TAG_COMPRESSION) == 7u &&
            first_value(*ifd, TAG_PHOTOMETRIC) == 6u && first_value(*ifd, TAG_SAMPLES_PER_PIXEL) == 3u) {
            return true;
        }

        for (const tiff::FieldAt e : *ifd) {
            switch (e.tag) {
                case TAG_SUB_IFDS: {
                    // A single offset is read as the entry's own value; with more, the field gives
                    // the position of a list of them.
                    if (e.count == 1) {
                        if (const auto v = ifd->scalar(e)) push(*v);
                        break;
                    }
                    const auto list_at = ifd->load(e.field_at, 4);
                    if (!list_at) break;
                    // Caps the work for a huge declared count. A count of 0 pushes nothing.
                    const std::uint64_t n = std::min<std::uint64_t>(e.count, MAX_SUB_IFDS_PER_ENTRY);
                    for (std::uint64_t k = 0; k < n; ++k) {
                        if (const auto v = ifd->load(*list_at + 4 * k, 4)) push(*v);
                    }
                    break;
                }
                // The presence of either tag decides; its value is not read.
                case TAG_0x7000:
                case TAG_DNG_VERSION:
                    return true;
                case TAG_COMPRESSION: {
                    const auto v = ifd->scalar(e);
                    if (v && std::ranges::find(RAW_COMPRESSIONS, *v) != RAW_COMPRESSIONS.end()) return true;
                    break;
                }
                case TAG_PHOTOMETRIC: {
                    const auto v = ifd->scalar(e);
                    if (v == 32803u || v == 34892u) return true;
                    break;
                }
                default:
                    break;
            }
        }
    }
    return false;
}

}  // namespace zorva::codecs::sniff
