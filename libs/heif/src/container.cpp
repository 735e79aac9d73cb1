// Opening a file: the top-level boxes and the item structure of `meta`.
#include <algorithm>

#include "reader.h"
#include "zorva/heif/container.h"

namespace zorva::heif {

using detail::Reader;

namespace {

// Fixed caps on what one file may list, whatever its size.
constexpr std::size_t MAX_ITEMS = std::size_t{1} << 20;
// An extent whose offset and length fields have size zero takes no bytes, so the file's length
// alone can't bound how many are listed. `iloc` keeps a running total over its items instead: at
// 65535 extents each, the seventeenth such item passes 1048576 and is refused.
constexpr std::size_t MAX_EXTENTS = std::size_t{1} << 20;

// Reads version and flags as one word, the version in the top byte and the flags in the low 24
// bits: 0x02000001 is version 2 with flag bit 0 set. It must be the first read from a box that has
// this header.
Result<std::uint32_t> full_header(Reader& r) {
    ZH_TRY(vf, r.u32());
    return *vf;
}

// Reads an `iloc` field whose width the box itself declares. The widths come from 4-bit values, so
// 0 to 15 can arrive, and all but 0, 4 and 8 end the parse.
Result<std::uint64_t> sized(Reader& r, unsigned size) {
    if (size != 0 && size != 4 && size != 8) return std::unexpected(FacilityError::malformed("iloc field size " + std::to_string(size)));
    return r.uint(size);
}

}  // namespace

// Each parser fills members of the Container it is given and may leave them half filled when it
// fails; `open` then returns the error and drops that Container.
struct ContainerParts {
    static Result<void> pitm(Container& c, std::span<const std::uint8_t> p) {
        Reader r(p, "pitm");
        ZH_TRY(vf, full_header(r));
        // Version 0 has 16-bit item ids, later versions 32-bit ones. Whether the item exists is
        // not tested here, because `iinf` may follow `pitm`; `open` looks the primary up once all
        // children are read.
        ZH_TRY(id, r.uint((*vf >> 24) == 0 ? 2 : 4));
        c.primary_ = static_cast<std::uint32_t>(*id);
        return {};
    }

    static Result<void> iinf(Container& c, std::span<const std::uint8_t> p) {
        Reader r(p, "iinf");
        ZH_TRY(vf, full_header(r));
        // The count is read only to step past it; the `infe` boxes actually found decide how many
        // items there are.
        ZH_TRY(count, r.uint((*vf >> 24) == 0 ? 2 : 4));
        ZH_TRY(children, boxes(r.rest()));
        for (const Box& b : *children) {
            if (b.type != fourcc("infe")) continue;
            Reader e(b.payload, "infe");
            ZH_TRY(evf, full_header(e));
            const unsigned version = *evf >> 24;
            ItemInfo info;
            // Entries before version 2 are kept by id alone, and their type stays at its default.
            if (version < 2) {
                ZH_TRY(id, e.u16());
                info.id = *id;
            } else {
                ZH_TRY(id, e.uint(version == 2 ? 2 : 4));
                ZH_TRY(protection, e.u16());
                ZH_TRY(type, e.u32());
                info.id = static_cast<std::uint32_t>(*id);
                info.type = *type;
                // The name must be consumed even though it is dropped, since the content type is
                // the string after it.
                e.cstring();  // name
                if (info.type == fourcc("mime")) info.content_type = e.cstring();
            }
            if (c.items_.size() >= MAX_ITEMS) return std::unexpected(FacilityError::malformed("too many items"));
            // The index stored is the position the item is about to take, so the push must happen
            // exactly when the emplace succeeds. A duplicate id pushes nothing: the first entry
            // wins and `item_index_` stays in step with `items_`.
            if (c.item_index_.emplace(info.id, c.items_.size()).second) c.items_.push_back(std::move(info));
        }
        return {};
    }

    static Result<void> iloc(Container& c, std::span<const std::uint8_t> p) {
        Reader r(p, "iloc");
        ZH_TRY(vf, full_header(r));
        const unsigned version = *vf >> 24;
        if (version > 2) return std::unexpected(FacilityError::unsupported("iloc version " + std::to_string(version)));
        ZH_TRY(s1, r.u8());
        ZH_TRY(s2, r.u8());
        // Each size is one nibble: a first byte of 0x44 gives 4-byte offsets and lengths, and a
        // second byte of 0x80 gives an 8-byte base and no index. Version 0 has no index, so its
        // last nibble is ignored.
        const unsigned offset_size = *s1 >> 4, length_size = *s1 & 15, base_size = *s2 >> 4;
        const unsigned index_size = version >= 1 ? (*s2 & 15) : 0;
        ZH_TRY(count, r.uint(version < 2 ? 2 : 4));
        // Each item record takes at least six bytes: bound the count before reserving.
        if (*count > r.remaining() / 6) return std::unexpected(FacilityError::truncated("iloc"));
        std::size_t extents = 0;
        for (std::uint64_t i = 0; i < *count; ++i) {
            ZH_TRY(id, r.uint(version < 2 ? 2 : 4));
            ItemLocation loc;
            if (version >= 1) {
                ZH_TRY(method, r.u16());
                loc.method = static_cast<std::uint8_t>(*method & 15);
            }
            ZH_TRY(dref, r.u16());
            loc.data_reference = *dref;
            ZH_TRY(base, sized(r, base_size));
            loc.base = *base;
            ZH_TRY(n, r.u16());
            extents += *n;
            // Tested before the reserve below, so a refused count allocates nothing.
            if (extents > MAX_EXTENTS) return std::unexpected(FacilityError::malformed("iloc lists too many extents"));
            loc.extents.reserve(*n);
            for (unsigned k = 0; k < *n; ++k) {
                if (index_size > 0) {
                    // The index is read to keep the reader in position and then dropped. It
                    // matters for items built from other items, which `data` refuses.
                    ZH_TRY(index, sized(r, index_size));
                }
                ZH_TRY(off, sized(r, offset_size));
                ZH_TRY(len, sized(r, length_size));
                loc.extents.push_back(Extent{*off, *len});
            }
            // A second record for the same item id is ignored, because emplace doesn't replace.
            c.locations_.emplace(static_cast<std::uint32_t>(*id), std::move(loc));
        }
        return {};
    }

    static Result<void> iref(Container& c, std::span<const std::uint8_t> p) {
        Reader r(p, "iref");
        ZH_TRY(vf, full_header(r));
        const unsigned id_size = (*vf >> 24) == 0 ? 2 : 4;
        ZH_TRY(children, boxes(r.rest()));
        // Each child box is one reference, and its box type is the kind of reference, such as
        // `thmb` or `dimg`.
        for (const Box& b : *children) {
            Reader e(b.payload, "iref");
            ItemReference ref;
            ref.type = b.type;
            ZH_TRY(from, e.uint(id_size));
            ZH_TRY(n, e.u16());
            // Bounds the reserve by the bytes present: 7 bytes left with 2-byte ids hold 3
            // targets, so a count of 4 is truncated.
            if (*n > e.remaining() / id_size) return std::unexpected(FacilityError::truncated("iref"));
            ref.from = static_cast<std::uint32_t>(*from);
            ref.to.reserve(*n);
            for (unsigned k = 0; k < *n; ++k) {
                ZH_TRY(to, e.uint(id_size));
                ref.to.push_back(static_cast<std::uint32_t>(*to));
            }
            c.refs_.push_back(std::move(ref));
        }
        return {};
    }

    static Result<void> ipma(Container& c, std::span<const std::uint8_t> p) {
        Reader r(p, "ipma");
        ZH_TRY(vf, full_header(r));
        const unsigned version = *vf >> 24;
        const bool wide = (*vf & 1) != 0;
        ZH_TRY(count, r.u32());
        // The smallest entry is a 2-byte id and a 1-byte association count, hence the 3.
        if (*count > r.remaining() / 3) return std::unexpected(FacilityError::truncated("ipma"));
        for (std::uint32_t i = 0; i < *count; ++i) {
            ZH_TRY(id, r.uint(version < 1 ? 2 : 4));
            ZH_TRY(n, r.u8());
            std::vector<std::uint16_t> indices;
            indices.reserve(*n);
            for (unsigned k = 0; k < *n; ++k) {
                ZH_TRY(v, r.uint(wide ? 2 : 1));
                // The top bit is the "essential" flag, not part of the index: 0x83 in the narrow
                // form and 0x8003 in the wide form both give 3.
                const auto index = static_cast<std::uint16_t>(*v & (wide ? 0x7fff : 0x7f));
                // A property is associated once; repeats would only repeat its work.
                if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
            }
            c.ipma_.emplace(static_cast<std::uint32_t>(*id), std::move(indices));
        }
        return {};
    }

    // The order of `ipco` and `ipma` doesn't matter, since indices are resolved only in
    // `properties`. Several `ipma` boxes add up, while the first `ipco` that holds anything is the
    // one kept.
    static Result<void> iprp(Container& c, std::span<const std::uint8_t> p) {
        ZH_TRY(children, boxes(p));
        for (const Box& b : *children) {
            if (b.type == fourcc("ipco")) {
                if (!c.ipco_.empty()) continue;
                ZH_TRY(props, boxes(b.payload));
                c.ipco_ = std::move(*props);
            } else if (b.type == fourcc("ipma")) {
                ZH_TRY(ok, ipma(c, b.payload));
            }
        }
        return {};
    }
};

Result<Container> Container::open(std::span<const std::uint8_t> file) {
    ZH_TRY(top, boxes(file, true));
    // These point into `top`, which must stay unchanged while they are in use. The first box of
    // each type counts.
    const Box* ftyp = nullptr;
    const Box* meta = nullptr;
    for (const Box& b : *top) {
        if (b.type == fourcc("ftyp") && !ftyp) ftyp = &b;
        if (b.type == fourcc("meta") && !meta) meta = &b;
    }
    if (!ftyp) return std::unexpected(FacilityError::box_missing("ftyp"));
    if (!meta) return std::unexpected(FacilityError::box_missing("meta"));

    Container c;
    // This is a view, not a copy: `data` reads from it later, so the file's bytes must outlive the
    // Container.
    c.file_ = file;
    Reader mr(meta->payload, "meta");
    ZH_TRY(vf, full_header(mr));
    ZH_TRY(children, boxes(mr.rest()));
    bool have_pitm = false, have_iinf = false;
    for (const Box& b : *children) {
        // Made anew for each child and successful by default, so a repeated or unknown box passes
        // the check after the switch.
        Result<void> ok;
        switch (b.type) {
            case fourcc("pitm"):
                if (have_pitm) break;
                have_pitm = true;
                ok = ContainerParts::pitm(c, b.payload);
                break;
            case fourcc("iinf"):
                if (have_iinf) break;
                have_iinf = true;
                ok = ContainerParts::iinf(c, b.payload);
                break;
            case fourcc("iloc"):
                // Here the contents stand in for a "seen" flag: an `iloc` that listed nothing
                // doesn't stop a later one from being read.
                if (!c.locations_.empty()) break;
                ok = ContainerParts::iloc(c, b.payload);
                break;
            case fourcc("iref"):
                if (!c.refs_.empty()) break;
                ok = ContainerParts::iref(c, b.payload);
                break;
            case fourcc("iprp"):
                if (!c.ipco_.empty()) break;
                ok = ContainerParts::iprp(c, b.payload);
                break;
            case fourcc("idat"):
                if (c.idat_.empty()) c.idat_ = b.payload;
                break;
            default:
                break;
        }
        if (!ok) return std::unexpected(std::move(ok.error()));
    }
    if (!have_pitm) return std::unexpected(FacilityError::box_missing("pitm"));
    if (!have_iinf) return std::unexpected(FacilityError::box_missing("iinf"));
    if (!c.item(c.primary_)) return std::unexpected(FacilityError::item_missing(c.primary_));
    return c;
}

const ItemInfo* Container::item(std::uint32_t id) const noexcept {
    const auto it = item_index_.find(id);
    return it == item_index_.end() ? nullptr : &items_[it->second];
}

// An item without associations yields empty properties, not an error; only an id that `iinf`
// didn't list is missing.
Result<ItemProperties> Container::properties(std::uint32_t id) const {
    if (!item(id)) return std::unexpected(FacilityError::item_missing(id));
    ItemProperties props;
    const auto it = ipma_.find(id);
    if (it == ipma_.end()) return props;
    for (const std::uint16_t index : it->second) {
        if (index == 0) continue;
        // Indices count from 1, and 0 means no property. With three properties in `ipco`, index 3
        // reads `ipco_[2]` and index 4 is malformed.
        if (index > ipco_.size())
            return std::unexpected(FacilityError::malformed("item " + std::to_string(id) + " names property " +
                                                            std::to_string(index) + " that `ipco` does not hold"));
        ZH_TRY(ok, add_property(ipco_[index - 1], props));
    }
    return props;
}

}  // namespace zorva::heif
