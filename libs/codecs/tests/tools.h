// Test helpers: the shared temporary folder and oracle runner, and a small builder of TIFF
// streams (EXIF blocks, raw-or-rendered TIFF files).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exiftool_session.h"
#include "shared_tools.h"

namespace zorva::codecs::test {

using Bytes = std::vector<std::uint8_t>;

using zorva_test::read_file;
using zorva_test::require_tool;
using zorva_test::run;
using zorva_test::RunResult;
using zorva_test::shell_quote;
using zorva_test::TempDir;
using zorva_test::write_file;

// `exiftool <args>` in one exiftool kept running for the suite (exiftool_session.h): a start
// of it cost more than the read or write a test asks of it. What it says on either stream comes
// back as the output, as run() merges them.
inline RunResult exiftool(const std::string& args) { return zorva_test::exiftool_run(args); }

// The bytes of a text, as a file or a block holds them.
inline Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// A file of the repository's shared test data.
inline std::string shared(const std::string& rel) { return std::string(ZORVA_SOURCE_DIR) + "/tests/data/" + rel; }

// ---- TIFF streams

struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 3;
    std::vector<std::uint32_t> nums;  // SHORT (3), LONG (4), IFD (13) values; RATIONAL (5) pairs
    std::string bytes;                // BYTE (1), ASCII (2), UNDEFINED (7) data, taken as is
    std::vector<int> refs;            // LONG offsets of other IFDs of the stream, by index
};

inline TiffEntry shorts(std::uint16_t tag, std::vector<std::uint32_t> v) { return {tag, 3, std::move(v), {}, {}}; }
inline TiffEntry longs(std::uint16_t tag, std::vector<std::uint32_t> v) { return {tag, 4, std::move(v), {}, {}}; }
inline TiffEntry ascii(std::uint16_t tag, std::string s) { return {tag, 2, {}, std::move(s), {}}; }
// Numerator and denominator pairs.
inline TiffEntry rationals(std::uint16_t tag, std::vector<std::uint32_t> v) { return {tag, 5, std::move(v), {}, {}}; }
inline TiffEntry ifd_refs(std::uint16_t tag, std::vector<int> refs) { return {tag, 4, {}, {}, std::move(refs)}; }

// IFD 0 is the first IFD of the stream; the others are reachable only through references.
// Entries are written in the order given; the data of each IFD follows its table.
inline Bytes tiff_stream(bool little_endian, const std::vector<std::vector<TiffEntry>>& ifds) {
    const auto put = [&](Bytes& b, std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = little_endian ? 8 * i : 8 * (size - 1 - i);
            b.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    const auto data_size = [](const TiffEntry& e) -> std::size_t {
        if (!e.refs.empty()) return 4 * e.refs.size();
        if (e.type == 3) return 2 * e.nums.size();
        if (e.type == 4 || e.type == 13 || e.type == 5) return 4 * e.nums.size();
        return e.bytes.size();
    };
    std::vector<std::uint32_t> at(ifds.size());
    std::uint32_t pos = 8;
    for (std::size_t k = 0; k < ifds.size(); ++k) {
        at[k] = pos;
        pos += 2 + 12 * static_cast<std::uint32_t>(ifds[k].size()) + 4;
        for (const auto& e : ifds[k]) {
            const std::size_t n = data_size(e);
            if (n > 4) pos += static_cast<std::uint32_t>((n + 1) & ~std::size_t{1});
        }
    }
    Bytes out;
    out.push_back(little_endian ? 'I' : 'M');
    out.push_back(little_endian ? 'I' : 'M');
    put(out, 42, 2);
    put(out, ifds.empty() ? 0 : at[0], 4);
    for (std::size_t k = 0; k < ifds.size(); ++k) {
        Bytes data;
        std::uint32_t data_at = at[k] + 2 + 12 * static_cast<std::uint32_t>(ifds[k].size()) + 4;
        put(out, static_cast<std::uint32_t>(ifds[k].size()), 2);
        for (const auto& e : ifds[k]) {
            Bytes value;
            std::uint32_t count = 0;
            if (!e.refs.empty()) {
                for (int r : e.refs) put(value, at[static_cast<std::size_t>(r)], 4);
                count = static_cast<std::uint32_t>(e.refs.size());
            } else if (e.type == 3) {
                for (auto v : e.nums) put(value, v, 2);
                count = static_cast<std::uint32_t>(e.nums.size());
            } else if (e.type == 4 || e.type == 13 || e.type == 5) {
                for (auto v : e.nums) put(value, v, 4);
                count = static_cast<std::uint32_t>(e.type == 5 ? e.nums.size() / 2 : e.nums.size());
            } else {
                value.assign(e.bytes.begin(), e.bytes.end());
                count = static_cast<std::uint32_t>(e.bytes.size());
            }
            put(out, e.tag, 2);
            put(out, e.type, 2);
            put(out, count, 4);
            if (value.size() <= 4) {
                value.resize(4, 0);
                out.insert(out.end(), value.begin(), value.end());
            } else {
                put(out, data_at + static_cast<std::uint32_t>(data.size()), 4);
                data.insert(data.end(), value.begin(), value.end());
                if (data.size() % 2) data.push_back(0);
            }
        }
        put(out, 0, 4);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

}  // namespace zorva::codecs::test
