// Zip archives made in memory for the tests: members stored or deflated, and headers that
// can be made to lie (declared sizes, methods, signatures) to reach the reader's checks.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorva_test::zip {

struct Entry {
    std::string name;
    std::string data;  // as unpacked
    int method = 8;     // 0 stored, 8 deflated, anything else written as stored bytes
    std::int64_t declared = -1;  // the uncompressed size the directory claims; -1: the real one
    bool bad_local_signature = false;
    // The directory entry names the local header of an earlier entry, and this one writes none.
    int same_local_as = -1;
    // The uncompressed size its local header claims; -1: the directory's.
    std::int64_t local_declared = -1;
    // Flag bit 3: zero sizes in the local header, the sizes in a data descriptor after the data
    // (its uncompressed size `descriptor_declared` when that is not -1).
    bool descriptor = false;
    std::int64_t descriptor_declared = -1;
    // Bytes the compressed size claims beyond the data, in both headers.
    std::uint32_t packed_extra = 0;
    // The member's bytes as written, when not empty, instead of `data` packed by its method
    // (`declared` then gives the size it unpacks to).
    std::string packed;
};

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A raw deflate stream (no zlib header) of `data`.
inline std::string deflate_raw(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The end-of-directory record for `count` entries at `dir_at`, with a comment.
inline std::string end_record(std::size_t count, std::size_t dir_size, std::size_t dir_at, std::string_view comment = {}) {
    std::string out("PK\x05\x06", 4);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(count));
    put16(out, static_cast<std::uint32_t>(count));
    put32(out, static_cast<std::uint32_t>(dir_size));
    put32(out, static_cast<std::uint32_t>(dir_at));
    put16(out, static_cast<std::uint32_t>(comment.size()));
    out += comment;
    return out;
}

// The entries' local headers and data in order, then the directory (its entries in reverse
// order when `reversed`) and the end record.
inline std::string archive(const std::vector<Entry>& entries, std::string_view comment = {}, bool reversed = false) {
    std::string out;
    std::vector<std::string> dir_entries;
    std::vector<std::size_t> locals;
    for (const auto& e : entries) {
        const std::string packed = !e.packed.empty() ? e.packed : e.method == 8 ? deflate_raw(e.data) : e.data;
        const std::uint32_t packed_size = static_cast<std::uint32_t>(packed.size()) + e.packed_extra;
        const std::uint32_t size = e.declared >= 0 ? static_cast<std::uint32_t>(e.declared)
                                                   : static_cast<std::uint32_t>(e.data.size());
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        std::size_t local = out.size();
        if (e.same_local_as >= 0) {
            local = locals.at(static_cast<std::size_t>(e.same_local_as));
        } else {
            out += e.bad_local_signature ? std::string("PK\x03\x05", 4) : std::string("PK\x03\x04", 4);
            put16(out, 20);
            put16(out, e.descriptor ? 8 : 0);
            put16(out, static_cast<std::uint32_t>(e.method));
            put32(out, 0);
            put32(out, e.descriptor ? 0 : crc);
            put32(out, e.descriptor ? 0 : packed_size);
            put32(out, e.descriptor ? 0 : e.local_declared >= 0 ? static_cast<std::uint32_t>(e.local_declared) : size);
            put16(out, static_cast<std::uint32_t>(e.name.size()));
            put16(out, 0);
            out += e.name;
            out += packed;
            if (e.descriptor) {
                out += std::string("PK\x07\x08", 4);
                put32(out, crc);
                put32(out, packed_size);
                put32(out, e.descriptor_declared >= 0 ? static_cast<std::uint32_t>(e.descriptor_declared) : size);
            }
        }
        locals.push_back(local);

        std::string dir(std::string("PK\x01\x02", 4));
        put16(dir, 20);
        put16(dir, 20);
        put16(dir, e.descriptor ? 8 : 0);
        put16(dir, static_cast<std::uint32_t>(e.method));
        put32(dir, 0);
        put32(dir, crc);
        put32(dir, packed_size);
        put32(dir, size);
        put16(dir, static_cast<std::uint32_t>(e.name.size()));
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, 0);
        put32(dir, static_cast<std::uint32_t>(local));
        dir += e.name;
        dir_entries.push_back(std::move(dir));
    }
    if (reversed) std::reverse(dir_entries.begin(), dir_entries.end());
    std::string dir;
    for (const auto& d : dir_entries) dir += d;
    const std::size_t dir_at = out.size();
    out += dir;
    out += end_record(entries.size(), dir.size(), dir_at, comment);
    return out;
}

}  // namespace zorva_test::zip
