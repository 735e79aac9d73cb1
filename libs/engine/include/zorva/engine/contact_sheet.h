#pragma once
// The options of a contact-sheet PDF: paper, orientation, grid and captions.

#include <cstdint>
#include <string>

namespace zorva::engine::contact_sheet {

struct Options {
    std::string paper = "a4";  // "a4" or "letter"
    bool landscape = false;
    std::uint32_t columns = 3;  // 1 to 8
    std::uint32_t rows = 4;     // 1 to 10
    bool captions = true;

    friend bool operator==(const Options&, const Options&) = default;
};

}  // namespace zorva::engine::contact_sheet
