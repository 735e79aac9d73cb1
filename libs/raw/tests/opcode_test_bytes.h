// Building OpcodeList bytes by hand for tests, independently of write_list.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zorva::raw::opcodes::test {

// Builds big-endian byte strings by appending to one growing vector. The writers of Be add their
// bytes at the end and return the same object, so a chain of calls reads in file order. A list is
// made from the inside out: parameters first, then framed puts the header before them, then
// list_of puts the count before the framed opcodes.
struct Be {
    std::vector<std::uint8_t> b;

    Be& u16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Be& u32(std::uint32_t v) {
        // The shifts run 24, 16, 8, 0, so 0x01030000 goes out as 01 03 00 00.
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
        return *this;
    }
    Be& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    Be& f64(double v) {
        const auto u = std::bit_cast<std::uint64_t>(v);
        // High word first: 1.0 gives 3F F0 and then six zero bytes.
        u32(static_cast<std::uint32_t>(u >> 32));
        return u32(static_cast<std::uint32_t>(u));
    }
    Be& f64s(std::initializer_list<double> vs) {
        for (double v : vs) f64(v);
        return *this;
    }
    Be& u32s(std::initializer_list<std::uint32_t> vs) {
        for (auto v : vs) u32(v);
        return *this;
    }
    Be& bytes(const std::vector<std::uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // An area: top, left, bottom, right, plane, planes, row pitch, column pitch.
    Be& area(std::uint32_t top, std::uint32_t left, std::uint32_t bottom, std::uint32_t right, std::uint32_t plane = 0,
             std::uint32_t planes = 1, std::uint32_t row_pitch = 1, std::uint32_t col_pitch = 1) {
        return u32s({top, left, bottom, right, plane, planes, row_pitch, col_pitch});
    }
};

// One opcode: id, version, flags, byte count, parameters.
inline std::vector<std::uint8_t> framed(std::uint32_t id, const std::vector<std::uint8_t>& params,
                                        std::uint32_t flags = 0, std::uint32_t version = 0x01030000u) {
    // The byte count comes from params itself, so the two agree. The vector is copied out before
    // the temporary Be ends.
    return Be{}.u32(id).u32(version).u32(flags).u32(static_cast<std::uint32_t>(params.size())).bytes(params).b;
}

// A list: count, then the framed opcodes.
inline std::vector<std::uint8_t> list_of(std::initializer_list<std::vector<std::uint8_t>> ops) {
    Be out;
    out.u32(static_cast<std::uint32_t>(ops.size()));
    // Opcodes follow one another without padding; an empty list is four zero bytes.
    for (const auto& op : ops) out.bytes(op);
    return out.b;
}

}  // namespace zorva::raw::opcodes::test
