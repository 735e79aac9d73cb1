#pragma once
// The fuzz targets' harnesses of this program, each under a name of its own, and where the
// build folder's list of targets and seeds is (the generated harness_table.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorva_fuzz {

struct Harness {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

extern const std::vector<Harness> HARNESSES;
extern const char MANIFEST[];    // fuzz_targets.txt (cmake/ZorvaFuzz.cmake)
extern const char SOURCE_DIR[];  // the checkout, which seed scripts are named from

}  // namespace zorva_fuzz
