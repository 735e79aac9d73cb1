// The error value of the TIFF library; its text is what users are shown.
#pragma once

#include <cstdint>
#include <string>

namespace zorva::tiff {

struct TiffError {
    enum class Kind : std::uint8_t { BadHeader, Truncated, Invalid, Limit, MissingTag };

    Kind kind = Kind::BadHeader;
    std::uint64_t position = 0;  // Truncated
    std::string text;            // Invalid, Limit
    std::uint16_t tag = 0;       // MissingTag

    static TiffError bad_header() { return {}; }
    static TiffError truncated(std::uint64_t at) { return {Kind::Truncated, at, {}, 0}; }
    static TiffError invalid(std::string what) { return {Kind::Invalid, 0, std::move(what), 0}; }
    static TiffError limit(std::string what) { return {Kind::Limit, 0, std::move(what), 0}; }
    static TiffError missing_tag(std::uint16_t t) { return {Kind::MissingTag, 0, {}, t}; }

    // "not a TIFF stream (bad header)", "data truncated at offset 4", ...
    std::string message() const;

    friend bool operator==(const TiffError&, const TiffError&) = default;
};

}  // namespace zorva::tiff
