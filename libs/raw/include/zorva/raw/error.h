// The error value of the raw library; its text is shown to the user.
#pragma once

#include <cstdint>
#include <string>

#include "zorva/tiff/error.h"

namespace zorva::raw {

struct RawError {
    enum class Kind : std::uint8_t { NotRaw, Unsupported, Corrupt, Limit, Tiff };

    Kind kind = Kind::NotRaw;
    std::string detail;        // Unsupported, Corrupt, Limit
    tiff::TiffError tiff{};    // Tiff

    static RawError not_raw() { return {}; }
    static RawError unsupported(std::string d) { return {Kind::Unsupported, std::move(d), {}}; }
    static RawError corrupt(std::string d) { return {Kind::Corrupt, std::move(d), {}}; }
    static RawError limit(std::string d) { return {Kind::Limit, std::move(d), {}}; }
    static RawError from(tiff::TiffError e) { return {Kind::Tiff, {}, std::move(e)}; }

    // "corrupt raw data: lossless JPEG: missing SOI", ...
    std::string message() const;

    friend bool operator==(const RawError&, const RawError&) = default;
};

}  // namespace zorva::raw
