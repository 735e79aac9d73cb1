// What the decoder asks of the items: their bytes, sizes, grids, alpha, EXIF and XMP.
#include <algorithm>

#include "reader.h"
#include "zorva/heif/container.h"
#include "zorva/heif/vui.h"

namespace zorva::heif {

using detail::Reader;

// Collects an item's extents into one buffer. All extents are checked before the first byte is
// copied, and an item with no extents gives an empty result.
Result<std::vector<std::uint8_t>> Container::data(std::uint32_t id) const {
    if (!item(id)) return std::unexpected(FacilityError::item_missing(id));
    const auto it = locations_.find(id);
    if (it == locations_.end()) return std::unexpected(FacilityError::box_missing("iloc"));
    const ItemLocation& loc = it->second;
    if (loc.data_reference != 0)
        return std::unexpected(FacilityError::unsupported("item data in another file"));
    std::span<const std::uint8_t> source;
    // The method selects what offsets count from: the start of the file for 0, the start of the
    // `idat` payload for 1. Without an `idat` the source is empty, so any start above 0 is
    // truncated.
    if (loc.method == 0) {
        source = file_;
    } else if (loc.method == 1) {
        source = idat_;
    } else {
        return std::unexpected(FacilityError::unsupported("item data built from other items"));
    }
    // Every extent must lie inside its source and together they may not exceed it, so that
    // overlapping extents cannot make the item bigger than the file.
    const std::string what = "item " + std::to_string(id) + " data";
    std::uint64_t total = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> parts;
    parts.reserve(loc.extents.size());
    for (const Extent& e : loc.extents) {
        std::uint64_t start = 0;
        // Start may equal the source size, which leaves zero bytes, but not pass it. That keeps
        // the subtractions below from wrapping.
        if (__builtin_add_overflow(loc.base, e.offset, &start) || start > source.size())
            return std::unexpected(FacilityError::truncated(what));
        // Length 0 means up to the end of the source: base 10 and offset 20 in a source of 100
        // bytes give start 30 and length 70.
        const std::uint64_t len = e.length == 0 ? source.size() - start : e.length;
        if (len > source.size() - start) return std::unexpected(FacilityError::truncated(what));
        // Can't overflow: both the total so far and this length are at most the source size.
        total += len;
        if (total > source.size())
            return std::unexpected(FacilityError::malformed("item " + std::to_string(id) + " is larger than its source"));
        parts.emplace_back(start, len);
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(total));
    for (const auto& [start, len] : parts) {
        const auto s = source.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(len));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// An item of another type gives an empty optional, which callers use to tell a grid from a plain
// image. Errors are kept for unknown ids and unreadable grids.
Result<std::optional<HeifGrid>> Container::grid(std::uint32_t id) const {
    const ItemInfo* info = item(id);
    if (!info) return std::unexpected(FacilityError::item_missing(id));
    if (info->type != fourcc("grid")) return std::optional<HeifGrid>{};
    ZH_TRY(bytes, data(id));
    Reader r(*bytes, "grid");
    ZH_TRY(version, r.u8());
    ZH_TRY(flags, r.u8());
    if (*version != 0) return std::unexpected(FacilityError::unsupported("grid version " + std::to_string(*version)));
    ZH_TRY(rows, r.u8());
    ZH_TRY(cols, r.u8());
    // Flag bit 0 selects 32-bit output sizes over 16-bit ones.
    const unsigned field = (*flags & 1) ? 4 : 2;
    ZH_TRY(w, r.uint(field));
    ZH_TRY(h, r.uint(field));
    // Rows and columns are stored less one, so bytes 1 and 2 mean 2 rows and 3 columns, and
    // neither can be zero.
    HeifGrid g{std::uint32_t{*rows} + 1, std::uint32_t{*cols} + 1, static_cast<std::uint32_t>(*w),
               static_cast<std::uint32_t>(*h), {}};
    for (const ItemReference& ref : refs_) {
        // The first `dimg` reference from the grid lists its tiles in order. Without one `tiles`
        // stays empty, a case that `probe_unguarded` treats apart.
        if (ref.type == fourcc("dimg") && ref.from == id) {
            g.tiles = ref.to;
            break;
        }
    }
    return std::optional<HeifGrid>{std::move(g)};
}

// Asks the cheapest source first: the declared `ispe`, then the grid's output size, then the first
// size in the HEVC parameter sets. A failure to read the grid is returned, while unreadable
// parameter sets end as a missing `ispe`.
Result<std::pair<std::uint32_t, std::uint32_t>> Container::coded_size(std::uint32_t id,
                                                                      const ItemProperties& props) const {
    if (props.ispe) return *props.ispe;
    ZH_TRY(g, grid(id));
    if (*g) return std::pair{(*g)->output_width, (*g)->output_height};
    if (props.hvcc) {
        const auto sizes = vui::coded_sizes(props.hvcc->nal_units);
        if (sizes && !sizes->empty()) return sizes->front();
    }
    return std::unexpected(FacilityError::box_missing("ispe"));
}

Result<std::optional<std::uint32_t>> Container::alpha_item(std::uint32_t id) const {
    for (const ItemReference& ref : refs_) {
        // The `auxl` reference runs from the auxiliary item to the image it belongs to. Depth maps
        // and the like use it too, so the type must also name alpha.
        if (ref.type != fourcc("auxl") || std::find(ref.to.begin(), ref.to.end(), id) == ref.to.end()) continue;
        // A reference from an unlisted item is skipped, as `properties` would fail on it and so
        // fail the whole search.
        if (!item(ref.from)) continue;
        ZH_TRY(props, properties(ref.from));
        if (props->aux_type && (*props->aux_type == ALPHA_URN || *props->aux_type == ALPHA_URN_HEVC))
            return std::optional<std::uint32_t>{ref.from};
    }
    return std::optional<std::uint32_t>{};
}

namespace {

bool describes(const ItemReference& ref, std::uint32_t id) {
    return ref.type == fourcc("cdsc") && std::find(ref.to.begin(), ref.to.end(), id) != ref.to.end();
}

}  // namespace

// The first EXIF item that describes the image decides: if it is damaged, its error is returned
// and no later one is tried.
Result<std::optional<std::vector<std::uint8_t>>> Container::exif(std::uint32_t id) const {
    for (const ItemReference& ref : refs_) {
        const ItemInfo* info = item(ref.from);
        if (!describes(ref, id) || !info || info->type != fourcc("Exif")) continue;
        ZH_TRY(bytes, data(ref.from));
        Reader r(*bytes, "Exif");
        ZH_TRY(offset, r.u32());
        if (*offset > r.remaining()) return std::unexpected(FacilityError::truncated("Exif"));
        // The offset counts from the end of its own 4-byte field. With offset 6, which skips an
        // "Exif" marker and two zeros, the TIFF data starts at byte 10. The check above keeps this
        // start within the item.
        const auto tiff = std::span<const std::uint8_t>(*bytes).subspan(4 + *offset);
        // A TIFF header is the byte order mark followed by 42 in that byte order.
        const bool mm = tiff.size() >= 4 && tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42;
        const bool ii = tiff.size() >= 4 && tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0;
        if (!mm && !ii) return std::unexpected(FacilityError::malformed("Exif item without a TIFF header"));
        return std::optional<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(tiff.begin(), tiff.end())};
    }
    return std::optional<std::vector<std::uint8_t>>{};
}

// Returns only the id; the caller fetches the bytes and checks them.
std::optional<std::uint32_t> Container::xmp_item(std::uint32_t id) const {
    for (const ItemReference& ref : refs_) {
        const ItemInfo* info = item(ref.from);
        if (!describes(ref, id) || !info || info->type != fourcc("mime")) continue;
        if (info->content_type == "application/rdf+xml" || info->content_type == "application/xmp+xml") return ref.from;
    }
    return std::nullopt;
}

// Applies the transforms in list order, which matters: a 300x200 aperture followed by a quarter
// turn gives 200x300, but the turn followed by that aperture gives 300x200.
Result<std::pair<std::uint64_t, std::uint64_t>> size_after(std::uint64_t width, std::uint64_t height,
                                                           std::span<const ItemTransform> transforms) {
    for (const ItemTransform& t : transforms) {
        if (const auto* c = std::get_if<CleanAperture>(&t)) {
            if (c->width_d == 0 || c->height_d == 0)
                return std::unexpected(FacilityError::malformed("clap with a zero denominator"));
            // The aperture replaces the size so far, and the fraction is rounded down: 2999/2
            // gives 1499.
            width = c->width_n / c->width_d;
            height = c->height_n / c->height_d;
        } else if (const auto* r = std::get_if<Rotation>(&t)) {
            // Angles count quarter turns, so 1 and 3 swap the sides and 2 leaves them.
            if (r->angle == 1 || r->angle == 3) std::swap(width, height);
        }
    }
    return std::pair{width, height};
}

Result<ProbeSizes> probe_sizes(std::span<const std::uint8_t> file) {
    ZH_TRY(c, Container::open(file));
    ZH_TRY(props, c->properties(c->primary()));
    ZH_TRY(coded, c->coded_size(c->primary(), *props));
    ZH_TRY(shown, size_after(coded->first, coded->second, props->transforms));
    // The shown size is computed in 64 bits but reported in 32, so larger values stop at
    // 0xffffffff instead of wrapping.
    const auto clamp32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xffffffffu)); };
    return ProbeSizes{clamp32(shown->first), clamp32(shown->second), coded->first, coded->second};
}

// Each unit is preceded by its length in `length_size` bytes: with 4, the bytes 00 00 00 02
// announce a unit of two. The results are views, so the data must outlive them.
Result<std::vector<std::span<const std::uint8_t>>> split_nal_units(const HvcConfig& config,
                                                                   std::span<const std::uint8_t> data) {
    std::vector<std::span<const std::uint8_t>> units;
    Reader r(data, "a NAL unit");
    while (!r.at_end()) {
        ZH_TRY(len, r.uint(config.length_size));
        // Capping the length at SIZE_MAX matters where that type is narrower than 64 bits: a plain
        // cast could turn a huge length into a small, plausible one.
        ZH_TRY(unit, r.take(static_cast<std::size_t>(std::min<std::uint64_t>(*len, SIZE_MAX))));
        if (!unit->empty()) units.push_back(*unit);
    }
    return units;
}

}  // namespace zorva::heif
