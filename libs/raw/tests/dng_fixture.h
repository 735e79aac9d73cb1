// DNG and TIFF files built in memory for the raw reader's tests, and a runner for the
// programs that check them (a missing program fails the test; it never skips).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zorva/tiff/writer.h"

namespace zorva_raw_test {

using zorva::tiff::ByteOrder;
using zorva::tiff::IfdBuilder;
using zorva::tiff::StripData;
using zorva::tiff::TileData;
using zorva::tiff::Value;

inline Value shorts(std::vector<std::uint16_t> v) { return Value::Short{std::move(v)}; }
inline Value longs(std::vector<std::uint32_t> v) { return Value::Long{std::move(v)}; }
inline Value bytes_value(std::vector<std::uint8_t> v) { return Value::Byte{std::move(v)}; }
inline Value text(std::string s) { return Value::Ascii{std::move(s)}; }
inline Value rationals(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& v) { return Value::Rational{v}; }
inline Value floats(std::vector<float> v) { return Value::Float{std::move(v)}; }

// Samples packed most significant bit first, every row starting on a byte; 16-bit samples as
// words in the file's byte order.
inline std::vector<std::uint8_t> pack_msb(const std::vector<std::uint16_t>& s, unsigned bits, std::size_t row_samples,
                                          ByteOrder order = ByteOrder::Little) {
    std::vector<std::uint8_t> out;
    if (bits == 16) {
        for (const auto v : s)
            if (order == ByteOrder::Little)
                out.push_back(static_cast<std::uint8_t>(v)), out.push_back(static_cast<std::uint8_t>(v >> 8));
            else
                out.push_back(static_cast<std::uint8_t>(v >> 8)), out.push_back(static_cast<std::uint8_t>(v));
        return out;
    }
    for (std::size_t r = 0; r * row_samples < s.size(); ++r) {
        std::uint64_t acc = 0;
        unsigned held = 0;
        for (std::size_t i = 0; i < row_samples; ++i) {
            acc = (acc << bits) | (s[r * row_samples + i] & ((1u << bits) - 1));
            held += bits;
            while (held >= 8) {
                held -= 8;
                out.push_back(static_cast<std::uint8_t>(acc >> held));
            }
        }
        if (held) out.push_back(static_cast<std::uint8_t>(acc << (8 - held)));
    }
    return out;
}

// Smooth values with noise below 2^bits, deterministic.
inline std::vector<std::uint16_t> ramp(std::size_t n, unsigned bits, unsigned seed = 1) {
    std::mt19937 rng(seed);
    const std::uint32_t max = (1u << bits) - 1;
    std::vector<std::uint16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint16_t>((i * 37 + rng() % 97) % (max + 1));
    return v;
}

// One uncompressed CFA (RGGB) strip image of `bits` that is also IFD0 of a DNG.
inline IfdBuilder cfa_dng(std::uint32_t w, std::uint32_t h, unsigned bits, const std::vector<std::uint16_t>& samples,
                          ByteOrder order = ByteOrder::Little) {
    IfdBuilder b;
    b.set(50706, bytes_value({1, 4, 0, 0}));
    b.set(254, longs({0}));
    b.set(256, longs({w})).set(257, longs({h}));
    b.set(258, shorts({static_cast<std::uint16_t>(bits)}));
    b.set(259, shorts({1})).set(262, shorts({32803})).set(277, shorts({1}));
    b.set(271, text("Test")).set(272, text("Camera"));
    b.set(33421, shorts({2, 2})).set(33422, bytes_value({0, 1, 1, 2}));
    b.set_image(StripData{h, {pack_msb(samples, bits, w, order)}});
    return b;
}

inline std::vector<std::uint8_t> write_tiff(const std::vector<IfdBuilder>& ifds, ByteOrder order = ByteOrder::Little) {
    zorva::tiff::TiffWriter w{order, false};
    auto r = w.write(ifds);
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::vector<std::uint8_t>{};
}

// A fresh temporary folder, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "zorva_raw_XXXXXX").string();
        if (!mkdtemp(templ.data())) ADD_FAILURE() << "cannot make a temporary folder";
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Runs a program that must exist; its standard output (and error) and whether it succeeded.
struct Ran {
    std::string out;
    bool ok = false;
};
inline Ran run_tool(const std::string& program, const std::string& args) {
    const std::string path = "/usr/bin/" + program;
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << path << " is missing: run scripts/install-deps";
        return {};
    }
    Ran r;
    if (FILE* p = popen((path + " " + args + " 2>&1").c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        r.ok = pclose(p) == 0;
    }
    return r;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The first group of `pattern`'s first match in a program's output.
inline std::optional<std::string> match(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex(pattern))) return m[1].str();
    return std::nullopt;
}

// The samples of a 16-bit binary PGM or PPM (big-endian) and its width and height.
inline std::vector<std::uint16_t> read_pnm16(const std::filesystem::path& p, std::size_t& w, std::size_t& h) {
    const auto bytes = read_file(p);
    std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64)));
    std::string magic;
    std::size_t maxval = 0;
    header >> magic >> w >> h >> maxval;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    std::vector<std::uint16_t> s(w * h * (magic == "P6" ? 3 : 1));
    for (std::size_t i = 0; i < s.size() && start + 2 * i + 1 < bytes.size(); ++i)
        s[i] = static_cast<std::uint16_t>(bytes[start + 2 * i] << 8 | bytes[start + 2 * i + 1]);
    return s;
}

}  // namespace zorva_raw_test
