// A CR3 file laid out as cameras write it: ftyp, moov (Canon uuid box with a THMB box, a JPEG
// track, a raw track with its CMP1, a timed-metadata track), a uuid box with a PRVW box, mdat.
#pragma once

#include <optional>
#include <string>

#include "iso_box.h"
#include "preview_fixture.h"

namespace zorva_raw_test {

inline void be32_to(Blob& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void be16_to(Blob& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// A THMB or PRVW payload: 12 bytes of picture description, the JPEG's length, the JPEG.
inline Blob picture_box(std::string_view type, const Blob& jpeg, std::uint16_t w, std::uint16_t h) {
    Blob body = {0, 0, 0, 0};
    be16_to(body, w);
    be16_to(body, h);
    body.resize(12, 0);
    be32_to(body, static_cast<std::uint32_t>(jpeg.size()));
    add(body, jpeg);
    return box(type, body);
}

struct Cr3File {
    Blob file;
    std::uint64_t jpeg_at = 0, raw_at = 0, ctmd_at = 0, mdat_at = 0, uuid_at = 0;
};

// `track_jpeg` is the full-size JPEG of the JPEG track; `damage_track` points its sample past
// the JPEG's start so that it no longer reads as one.
inline Cr3File cr3_file(const Blob& thumb, const Blob& preview, const Blob& track_jpeg, std::size_t raw_size,
                        bool damage_track = false) {
    static const Blob canon_uuid{0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
    static const Blob preview_uuid{0xea, 0xf4, 0x2b, 0x5e, 0x1c, 0x98, 0x4b, 0x88,
                                   0xb9, 0xfb, 0xb7, 0xdc, 0x40, 0x6e, 0x4d, 0x16};
    const auto stsd = [](const Blob& entry) {
        Blob b = {0, 0, 0, 0};
        be32_to(b, 1);
        add(b, entry);
        return box("stsd", b);
    };
    const auto sample_table = [&](const Blob& entry, std::uint32_t size, std::uint64_t at) {
        Blob stbl = stsd(entry);
        Blob sz = {0, 0, 0, 0};
        be32_to(sz, 0);
        be32_to(sz, 1);
        be32_to(sz, size);
        add(stbl, box("stsz", sz));
        Blob co = {0, 0, 0, 0};
        be32_to(co, 1);
        be32_to(co, static_cast<std::uint32_t>(at >> 32));
        be32_to(co, static_cast<std::uint32_t>(at));
        add(stbl, box("co64", co));
        return box("trak", box("mdia", box("minf", box("stbl", stbl))));
    };
    const auto craw = [](std::uint16_t w, std::uint16_t h, bool jpeg) {
        Blob body(82, 0);
        body[24] = static_cast<std::uint8_t>(w >> 8), body[25] = static_cast<std::uint8_t>(w);
        body[26] = static_cast<std::uint8_t>(h >> 8), body[27] = static_cast<std::uint8_t>(h);
        if (jpeg) {
            add(body, box("JPEG", {}));
        } else {
            Blob cmp = {0, 0};
            be16_to(cmp, 48);
            be16_to(cmp, 0x100);
            be16_to(cmp, 0);
            be32_to(cmp, w);
            be32_to(cmp, h);
            be32_to(cmp, w);
            be32_to(cmp, h);
            cmp.push_back(14);
            cmp.push_back(0x14);
            cmp.push_back(0x13);
            cmp.push_back(0);
            be32_to(cmp, 16);
            cmp.resize(52, 0);
            add(body, box("CMP1", cmp));
        }
        return box("CRAW", body);
    };
    Blob ctmd(40, 0);
    Cr3File f;
    for (int pass = 0; pass < 2; ++pass) {  // offsets are known once the layout is
        Blob moov = canon_uuid;
        add(moov, picture_box("THMB", thumb, 160, 120));
        moov = box("uuid", moov);
        add(moov, sample_table(craw(1200, 800, true), static_cast<std::uint32_t>(track_jpeg.size()),
                               f.jpeg_at + (damage_track ? 3 : 0)));
        add(moov, sample_table(craw(6000, 4000, false), static_cast<std::uint32_t>(raw_size), f.raw_at));
        add(moov, sample_table(box("CTMD", Blob(8, 0)), static_cast<std::uint32_t>(ctmd.size()), f.ctmd_at));
        Blob file = box("ftyp", [] {
            Blob b;
            add(b, std::string_view("crx \0\0\0\1crx isom", 16));
            return b;
        }());
        add(file, box("moov", moov));
        Blob prvw = preview_uuid;
        prvw.resize(prvw.size() + 8, 0);
        add(prvw, picture_box("PRVW", preview, 1620, 1080));
        f.uuid_at = file.size();
        add(file, box("uuid", prvw));
        f.mdat_at = file.size();
        Blob mdat;
        f.jpeg_at = file.size() + 8;
        add(mdat, track_jpeg);
        f.raw_at = file.size() + 8 + mdat.size();
        Blob raw(raw_size, 0x5A);
        add(mdat, raw);
        f.ctmd_at = file.size() + 8 + mdat.size();
        add(mdat, ctmd);
        add(file, box("mdat", mdat));
        f.file = std::move(file);
    }
    return f;
}

}  // namespace zorva_raw_test
