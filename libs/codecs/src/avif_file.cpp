// The HEIF boxes of a still AVIF: ftyp, meta (hdlr, pitm, iloc, iinf, iref, iprp) and mdat.
#include "avif_file.h"

#include <string_view>

#include "zorva/codecs/video/boxes.h"

namespace zorva::codecs::encode::detail {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Big-endian byte builder. Each call returns the builder itself, so a whole payload can be chained
// in one expression. The integer writers keep only the low bits of their argument: u16(0x1234)
// appends 0x12 then 0x34, because u8 drops everything above the lowest byte.
struct Out {
    Bytes b;
    Out& u8(std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Out& u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
    Out& u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
    Out& text(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    Out& bytes(std::span<const std::uint8_t> s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
};

constexpr std::string_view ALPHA_URN = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
constexpr std::string_view XMP_TYPE = "application/rdf+xml";

// One stored item. The spans only borrow the caller's buffers, so those must outlive the list; the
// property list is owned. Ids equal list position plus one, and id 1 is the colour picture.
struct Item {
    std::uint16_t id;
    std::string_view type;
    std::span<const std::uint8_t> head;  // bytes before `data` in the item (EXIF's offset word)
    std::span<const std::uint8_t> data;
    std::vector<std::uint8_t> properties;  // 1-based indices, bit 7 set when essential
    std::string_view content_type = {};    // of a "mime" item

    // Metadata describes the picture; an alpha image is an auxiliary of it.
    bool describes() const { return type == "Exif" || type == "mime"; }
};

// Everything between ftyp and mdat, with the items' data at `offsets` in the file.
std::expected<Bytes, Error> meta(const std::vector<Item>& items, const std::vector<std::uint32_t>& offsets,
                                 const Bytes& ipco) {
    // Handler type "pict" marks the meta box as describing still pictures; the last zero byte is
    // an empty name.
    auto hdlr = video::full_box("hdlr", 0, 0, Out{}.u32(0).text("pict").u32(0).u32(0).u32(0).u8(0).b);
    auto pitm = video::full_box("pitm", 0, 0, Out{}.u16(1).b);
    Out iloc;
    // 0x44 announces 4-byte offsets and 4-byte lengths, and the next zero byte announces no base
    // offset. The fields written per item below must keep exactly these widths.
    iloc.u8(0x44).u8(0x00).u16(static_cast<std::uint32_t>(items.size()));
    Out infes;
    Out ipma;
    ipma.u32(static_cast<std::uint32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        // Data reference 0 means this same file, and each item has one extent covering head and
        // data together.
        iloc.u16(it.id).u16(0).u16(1).u32(offsets[i]).u32(static_cast<std::uint32_t>(it.head.size() + it.data.size()));
        Out entry;
        // After the id come protection index 0, the type and an empty item name.
        entry.u16(it.id).u16(0).text(it.type).u8(0);
        if (it.type == "mime") entry.text(it.content_type).u8(0);
        auto infe = video::full_box("infe", 2, 0, entry.b);
        if (!infe) return std::unexpected(infe.error());
        infes.bytes(*infe);
        // Version 0 with flags 0 gives 16-bit ids and one byte per association, which leaves seven
        // bits for the property index.
        ipma.u16(it.id).u8(static_cast<std::uint32_t>(it.properties.size()));
        for (const std::uint8_t p : it.properties) ipma.u8(p);
    }
    auto iinf = video::full_box("iinf", 0, 0, Out{}.u16(static_cast<std::uint32_t>(items.size())).bytes(infes.b).b);
    Out refs;
    for (const Item& it : items) {
        // All other items point at the picture. With alpha and EXIF present, item 2 gets an "auxl"
        // reference to 1 and item 3 a "cdsc" reference to 1.
        if (it.id == 1) continue;
        auto ref = video::mp4_box(it.describes() ? "cdsc" : "auxl", Out{}.u16(it.id).u16(1).u16(1).b);
        if (!ref) return std::unexpected(ref.error());
        refs.bytes(*ref);
    }
    auto iref = video::full_box("iref", 0, 0, refs.b);
    auto ipco_box = video::mp4_box("ipco", ipco);
    auto ipma_box = video::full_box("ipma", 0, 0, ipma.b);
    // These results are dereferenced further down, so a failed box has to be caught here first.
    for (const auto* part : {&hdlr, &pitm, &iinf, &iref, &ipco_box, &ipma_box}) {
        if (!*part) return std::unexpected(part->error());
    }
    auto iloc_box = video::full_box("iloc", 0, 0, iloc.b);
    auto iprp = video::mp4_box("iprp", Out{}.bytes(*ipco_box).bytes(*ipma_box).b);
    if (!iloc_box || !iprp) return std::unexpected(!iloc_box ? iloc_box.error() : iprp.error());
    Out body;
    body.bytes(*hdlr).bytes(*pitm).bytes(*iloc_box).bytes(*iinf);
    // A lone picture has no references, so the empty box is left out.
    if (items.size() > 1) body.bytes(*iref);
    body.bytes(*iprp);
    return video::full_box("meta", 0, 0, body.b);
}

}  // namespace

// Builds the file in two passes: iloc needs absolute offsets, but these depend on the size of the
// meta box that holds iloc. The first pass uses zero offsets just to measure; since offsets have a
// fixed width, the second pass has the same size and the computed positions hold.
std::expected<Bytes, Error> avif_file(const AvifStill& s) {
    // Properties, 1-based: ispe, colour pixi, colour av1C, colr, [clli], [alpha pixi, alpha av1C, auxC]
    Out ipco;
    std::vector<Bytes> props;
    // Appends a property box and returns its 1-based position in ipco, the number ipma refers to.
    // A failed box takes no number, so results must be checked before any index is used.
    const auto add = [&](std::expected<Bytes, Error> box) -> std::expected<std::uint8_t, Error> {
        if (!box) return std::unexpected(box.error());
        ipco.bytes(*box);
        props.push_back(std::move(*box));
        return static_cast<std::uint8_t>(props.size());
    };
    const std::uint32_t depth = s.bit_depth;
    auto ispe = add(video::full_box("ispe", 0, 0, Out{}.u32(s.width).u32(s.height).b));
    auto pixi = add(video::full_box("pixi", 0, 0, Out{}.u8(3).u8(depth).u8(depth).u8(depth).b));
    auto av1c = add(video::mp4_box("av1C", s.colour.config));
    // In 0x80 the top bit is the full-range flag; the other seven bits are reserved.
    auto colr = add(video::mp4_box("colr", Out{}.text("nclx").u16(s.primaries).u16(s.transfer).u16(s.matrix).u8(0x80).b));
    for (const auto* p : {&ispe, &pixi, &av1c, &colr}) {
        if (!*p) return std::unexpected(p->error());
    }
    // The AV1 configuration is flagged essential, so a reader that cannot handle it must not
    // decode the item: index 3 is stored as 0x83.
    std::vector<Item> items{{1, "av01", {}, s.colour.data, {*ispe, *pixi, static_cast<std::uint8_t>(0x80 | *av1c), *colr}}};
    if (s.light) {
        auto clli = add(video::mp4_box("clli", Out{}.u16(s.light->max_cll).u16(s.light->max_fall).b));
        if (!clli) return std::unexpected(clli.error());
        items[0].properties.push_back(*clli);
    }
    if (s.alpha) {
        auto apixi = add(video::full_box("pixi", 0, 0, Out{}.u8(1).u8(depth).b));
        auto aav1c = add(video::mp4_box("av1C", s.alpha->config));
        auto auxc = add(video::full_box("auxC", 0, 0, Out{}.text(ALPHA_URN).u8(0).b));
        for (const auto* p : {&apixi, &aav1c, &auxc}) {
            if (!*p) return std::unexpected(p->error());
        }
        // Alpha shares the picture's ispe, so both planes have the same declared size. Its own
        // properties are numbered 5 to 7, or 6 to 8 when a clli box came before them.
        items.push_back({2, "av01", {}, s.alpha->data, {*ispe, *apixi, static_cast<std::uint8_t>(0x80 | *aav1c), *auxc}});
    }
    static constexpr std::uint8_t EXIF_OFFSET[4] = {0, 0, 0, 0};  // the TIFF header starts at once
    // The id follows the list length: 2 without alpha, 3 with it.
    if (s.exif) items.push_back({static_cast<std::uint16_t>(items.size() + 1), "Exif", EXIF_OFFSET, *s.exif, {}});
    if (s.xmp) items.push_back({static_cast<std::uint16_t>(items.size() + 1), "mime", {}, *s.xmp, {}, XMP_TYPE});

    auto ftyp = video::mp4_box("ftyp", Out{}.text("avif").u32(0).text("avifmif1miaf").b);
    if (!ftyp) return std::unexpected(ftyp.error());
    std::vector<std::uint32_t> offsets(items.size(), 0);
    auto sizing = meta(items, offsets, ipco.b);
    if (!sizing) return std::unexpected(sizing.error());
    // The 8 bytes are the size and type of the mdat box. With a 28-byte ftyp and a 300-byte meta,
    // the first item starts at 336.
    std::uint64_t at = ftyp->size() + sizing->size() + 8;
    for (std::size_t i = 0; i < items.size(); ++i) {
        offsets[i] = static_cast<std::uint32_t>(at);
        at += items[i].head.size() + items[i].data.size();
    }
    // The sum is 64-bit, so this check also catches offsets and lengths that were cut to 32 bits
    // above, before the second pass writes them to the file.
    if (at > 0xFFFFFFFFu) return std::unexpected(video::bad("box too large"));
    auto full = meta(items, offsets, ipco.b);
    if (!full) return std::unexpected(full.error());
    Out mdat;
    // Must follow the same item order, and head before data, as the offset loop.
    for (const Item& it : items) mdat.bytes(it.head).bytes(it.data);
    auto mdat_box = video::mp4_box("mdat", mdat.b);
    if (!mdat_box) return std::unexpected(mdat_box.error());
    Out file;
    file.bytes(*ftyp).bytes(*full).bytes(*mdat_box);
    return std::move(file.b);
}

}  // namespace zorva::codecs::encode::detail
