#pragma once
// The models the program knows a download for (none), and the host of an address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/denoise_core/manifest/manifest.h"

namespace zorva::denoise_core::known {

// Where a known model is fetched from, and the checks of the fetched file.
struct Download {
    std::string id;
    std::string url;
    std::string file_name;
    std::string sha256;
    std::uint64_t size_bytes = 0;
    std::optional<std::string> member;  // the archive member holding the network file
    friend bool operator==(const Download&, const Download&) = default;
};

struct Known {
    manifest::DenoiserManifest manifest;
    std::optional<Download> download;
};

std::optional<Known> find(std::string_view id);
std::optional<Known> by_sha256(std::string_view sha256);

// The host part of an https address ("" for any other address), for display.
std::string host(std::string_view url);

}  // namespace zorva::denoise_core::known
