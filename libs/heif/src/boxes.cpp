// Box walking and the item properties of `ipco`.
#include "reader.h"
#include "zorva/heif/container.h"

namespace zorva::heif {

using detail::Reader;

// Takes the high byte first, so the text reads in the order the type is written. Bytes outside
// printable ASCII become '?', which keeps a corrupt type fit for an error message: 0x68766300
// gives "hvc?".
std::string fourcc_text(Fourcc f) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(f >> shift);
        s.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    return s;
}

// Splits one level only; nested boxes need another call on a payload. Payloads are views into
// `bytes`, which must outlive the list. Empty input gives an empty list, and with `clip_last` a
// box running past the end is shortened instead of refused.
Result<std::vector<Box>> boxes(std::span<const std::uint8_t> bytes, bool clip_last) {
    std::vector<Box> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Reader r(bytes.subspan(pos), "a box header");
        ZH_TRY(size32, r.u32());
        ZH_TRY(type, r.u32());
        std::uint64_t size = *size32;
        // A size of 1 means a 64-bit size follows the type; 0 means the box runs to the end of
        // `bytes`.
        if (size == 1) {
            ZH_TRY(large, r.u64());
            size = *large;
        } else if (size == 0) {
            size = bytes.size() - pos;
        }
        // The stored size counts the header, 8 bytes or 16 with the 64-bit form, so a 64-bit size
        // of 12 is refused. This also makes every round advance `pos`, so the loop ends.
        const std::size_t header = r.position();
        if (size < header) return std::unexpected(FacilityError::implausible(fourcc_text(*type), size));
        // Compared with the bytes left, because adding a 64-bit size to `pos` could wrap around.
        if (size > bytes.size() - pos) {
            if (!clip_last) return std::unexpected(FacilityError::truncated("box `" + fourcc_text(*type) + "`"));
            size = bytes.size() - pos;
        }
        out.push_back(Box{*type, bytes.subspan(pos + header, static_cast<std::size_t>(size) - header)});
        pos += static_cast<std::size_t>(size);
    }
    return out;
}

namespace {

// Flattens the parameter set arrays into one list in stored order; any field that runs out of
// bytes fails the whole box.
Result<HvcConfig> parse_hvcc(std::span<const std::uint8_t> payload) {
    Reader r(payload, "hvcC");
    ZH_TRY(head, r.take(17));
    HvcConfig c;
    c.chroma_format = (*head)[16] & 3;
    ZH_TRY(luma, r.u8());
    ZH_TRY(chroma, r.u8());
    // Depths are stored less 8, so a stored 2 means 10 bits and the result stays within 8..15.
    c.bit_depth_luma = static_cast<std::uint8_t>((*luma & 7) + 8);
    c.bit_depth_chroma = static_cast<std::uint8_t>((*chroma & 7) + 8);
    // Read only to step over it, as is the type byte of each array below: a unit's own header
    // tells what it is.
    ZH_TRY(rate, r.u16());
    ZH_TRY(flags, r.u8());
    c.length_size = static_cast<std::uint8_t>((*flags & 3) + 1);
    ZH_TRY(arrays, r.u8());
    for (unsigned a = 0; a < *arrays; ++a) {
        ZH_TRY(type, r.u8());
        ZH_TRY(count, r.u16());
        for (unsigned n = 0; n < *count; ++n) {
            ZH_TRY(len, r.u16());
            ZH_TRY(unit, r.take(*len));
            c.nal_units.push_back(*unit);
        }
    }
    return c;
}

// The first nclx and the first ICC profile are kept independently, so an item may end up with
// both. Other kinds are accepted and ignored.
Result<void> parse_colr(std::span<const std::uint8_t> payload, ItemProperties& props) {
    Reader r(payload, "colr");
    ZH_TRY(kind, r.u32());
    if (*kind == fourcc("nclx")) {
        ZH_TRY(p, r.u16());
        ZH_TRY(t, r.u16());
        ZH_TRY(m, r.u16());
        ZH_TRY(f, r.u8());
        if (!props.nclx) props.nclx = Nclx{*p, *t, *m, (*f & 0x80) != 0};
    } else if (*kind == fourcc("prof") || *kind == fourcc("rICC")) {
        if (!props.icc) props.icc = r.rest();
    }
    return {};
}

Result<CleanAperture> parse_clap(std::span<const std::uint8_t> payload) {
    Reader r(payload, "clap");
    std::uint32_t v[8];
    for (auto& x : v) {
        ZH_TRY(n, r.u32());
        x = *n;
    }
    // The two offset numerators are signed: 0xFFFFFFFF becomes -1. Values are passed on as stored,
    // zero denominators included.
    return CleanAperture{v[0], v[1], v[2], v[3], static_cast<std::int32_t>(v[4]), v[5], static_cast<std::int32_t>(v[6]),
                         v[7]};
}

}  // namespace

// Folds one property into `props`. Descriptive properties keep their first occurrence, while
// transforms accumulate. Parsing comes before the check for an earlier value, so a broken
// duplicate still fails the call.
Result<void> add_property(const Box& box, ItemProperties& props) {
    const auto full = [&](const char* what) -> Result<Reader> {
        Reader r(box.payload, what);
        ZH_TRY(vf, r.u32());  // version and flags
        return r;
    };
    switch (box.type) {
        case fourcc("hvcC"): {
            ZH_TRY(c, parse_hvcc(box.payload));
            if (!props.hvcc) props.hvcc = std::move(*c);
            break;
        }
        case fourcc("ispe"): {
            ZH_TRY(r, full("ispe"));
            ZH_TRY(w, r->u32());
            ZH_TRY(h, r->u32());
            if (!props.ispe) props.ispe = std::pair{*w, *h};
            break;
        }
        case fourcc("pixi"): {
            ZH_TRY(r, full("pixi"));
            ZH_TRY(n, r->u8());
            ZH_TRY(bits, r->take(*n));
            if (!props.pixi) props.pixi = std::vector<std::uint8_t>(bits->begin(), bits->end());
            break;
        }
        case fourcc("auxC"): {
            ZH_TRY(r, full("auxC"));
            if (!props.aux_type) props.aux_type = r->cstring();
            break;
        }
        case fourcc("colr"): {
            ZH_TRY(ok, parse_colr(box.payload, props));
            break;
        }
        case fourcc("clap"): {
            ZH_TRY(c, parse_clap(box.payload));
            // Appended rather than kept once: orient::apply works in list order, and a crop before
            // a rotation differs from one after it.
            props.transforms.emplace_back(*c);
            break;
        }
        case fourcc("irot"): {
            Reader r(box.payload, "irot");
            ZH_TRY(v, r.u8());
            // The mask keeps the angle within 0..3; a stored 5 becomes 1.
            props.transforms.emplace_back(Rotation{static_cast<std::uint8_t>(*v & 3)});
            break;
        }
        case fourcc("imir"): {
            Reader r(box.payload, "imir");
            ZH_TRY(v, r.u8());
            props.transforms.emplace_back(Mirror{static_cast<std::uint8_t>(*v & 1)});
            break;
        }
        default:
            break;
    }
    return {};
}

}  // namespace zorva::heif
