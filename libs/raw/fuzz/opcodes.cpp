// libFuzzer entry: OpcodeList and gain table map values from any bytes. What is read must
// write back to bytes that read the same, and applying any list to small buffers must stay
// inside them.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "zorva/raw/gain_table.h"
#include "zorva/raw/opcode.h"
#include "zorva/raw/opcode_apply.h"
#include "zorva/raw/warp.h"

namespace {

using namespace zorva::raw;

void opcode_lists(std::span<const std::uint8_t> bytes) {
    const auto ops = opcodes::parse_list(bytes);
    const auto written = opcodes::write_list(ops);
    if (opcodes::write_list(opcodes::parse_list(written)) != written) __builtin_trap();

    std::vector<float> rgb(8 * 6 * 3);
    std::iota(rgb.begin(), rgb.end(), 0.0f);
    opcodes::apply_list(ops, rgb, 8, 6, 3, nullptr, 1.0f);

    const Cfa bayer{{0, 1, 1, 2}, 2, 2};
    std::vector<float> mosaic(7 * 5, 0.0f);
    opcodes::apply_list(ops, mosaic, 7, 5, 1, &bayer, 65535.0f);

    auto image = zorva::raster::Image<zorva::raster::Rgb>::filled(5, 4, {0.25f, 0.5f, 1.0f});
    opcodes::apply_list3(ops, image);
}

void gain_tables(std::span<const std::uint8_t> bytes) {
    using gaintable::GainTableMap;
    for (auto order : {zorva::tiff::ByteOrder::Little, zorva::tiff::ByteOrder::Big}) {
        for (bool version2 : {false, true}) {
            const auto map = GainTableMap::parse_in(bytes, order, version2);
            if (!map) continue;
            const auto out = map->to_bytes(order);
            const auto back = GainTableMap::parse_in(out.bytes, order, out.version2);
            if (!back || !(*back == *map)) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    opcode_lists(bytes);
    gain_tables(bytes);
    return 0;
}
