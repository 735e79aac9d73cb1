#pragma once
// The options of a contact sheet (small renders of many photos in a grid, each captioned with
// its file name, on 8-bit pages at 150 pixels per inch), the geometry of its pages and cells,
// and its captions.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"
#include "zorva/print/error.h"

namespace zorva::print::contact_sheet {

// Page pixels per inch.
inline constexpr std::uint32_t PIXELS_PER_INCH = 150;

// Where the pieces of a sheet go, in page pixels.
struct Geometry {
    double page_width = 0;  // points
    double page_height = 0;
    std::uint64_t width = 0;  // page pixels
    std::uint64_t height = 0;
    std::uint64_t cell_width = 0;
    std::uint64_t cell_height = 0;

    // The largest render that fits a cell.
    std::uint64_t render_width() const noexcept { return cell_width - 16; }
    std::uint64_t render_height() const noexcept { return cell_height - 48; }
    // The most grapheme clusters of a caption.
    std::size_t caption_limit() const noexcept;

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

struct Options {
    std::string paper = "a4";  // "a4" or "letter"
    bool landscape = false;
    std::uint32_t columns = 3;  // 1 to 8
    std::uint32_t rows = 4;     // 1 to 10
    bool captions = true;

    friend bool operator==(const Options&, const Options&) = default;

    // The options of a command's parameters (an object), leaving "path", "ids" and "id" to
    // the caller: an unknown key, a wrong type or values outside the limits are refused.
    static PrintResult<Options> parse(const nlohmann::json& params);
    PrintResult<Geometry> layout() const;
};

constexpr auto json_record(std::type_identity<Options>) {
    using json::field;
    return json::record("Options", field("paper", &Options::paper), field("landscape", &Options::landscape),
                        field("columns", &Options::columns), field("rows", &Options::rows),
                        field("captions", &Options::captions));
}

// The file name with control characters as spaces.
std::string caption_text(std::string_view file_name);
// The caption cut to at most `limit` grapheme clusters: its start, "…" and its end.
std::string shorten_caption(std::string_view caption, std::size_t limit);

}  // namespace zorva::print::contact_sheet
