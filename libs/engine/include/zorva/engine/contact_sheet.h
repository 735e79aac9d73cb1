#pragma once
// The options of a contact-sheet PDF (paper, orientation, grid and captions), and a sheet
// prepared on the session's thread and rendered into a PDF in memory.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorva::engine {
class Session;
}

namespace zorva::engine::contact_sheet {

struct Options {
    std::string paper = "a4";  // "a4" or "letter"
    bool landscape = false;
    std::uint32_t columns = 3;  // 1 to 8
    std::uint32_t rows = 4;     // 1 to 10
    bool captions = true;

    friend bool operator==(const Options&, const Options&) = default;
};

// A contact sheet rendered into a PDF in memory.
struct Sheet {
    std::string pdf;
    std::uint64_t pages = 0;
    std::uint64_t photos = 0;
};

// Called with the photo's index and file name before each photo, and with the photo count and
// "PDF" before the document is finished; false stops the run.
using Progress = std::function<bool(std::uint64_t index, std::string_view name)>;

struct Prepared {
    // "Contact sheet cancelled" when progress stops it. Writes no file.
    std::function<std::expected<Sheet, std::string>(const Progress& progress)> run;
};

using Preparer = std::function<std::expected<Prepared, std::string>(Session& session, const nlohmann::json& params)>;

// The photos and layout of a sheet; contact sheets cannot be made yet, so this refuses.
std::expected<Prepared, std::string> prepare(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::contact_sheet
