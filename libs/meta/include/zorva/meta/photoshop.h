#pragma once
// Photoshop image resources, as a PSD file's resource section and a JPEG's APP13 segments
// hold them. Each record: a 4-byte signature, a 16-bit id, a Pascal name padded to an even
// size, a 32-bit data size and the data padded to an even size.

#include <cstdint>
#include <span>
#include <vector>

namespace zorva::meta::photoshop {

struct Resource {
    std::uint16_t id = 0;
    std::span<const std::uint8_t> data;  // borrowed from the block
};

// The "8BIM" resources of a block, in order. Records of the other signatures programs
// write ("PHUT", "AgHg", "DCSR", "MeSa") are skipped by their size; an unknown signature, or
// a record that runs past the end, ends the walk with what was found before it.
std::vector<Resource> resources(std::span<const std::uint8_t> block);

}  // namespace zorva::meta::photoshop
