#pragma once
// The face models the app can fetch by itself: three built-in descriptions, each with one
// pinned download (address, file name, size, digest).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/faces/manifest/manifest.h"

namespace zorva::faces::known {

// One model file to fetch.
struct Download {
    std::string id;
    std::string url;
    std::string file;
    std::string sha256;
    std::uint64_t size = 0;

    // The address of the folder that holds the file: `url` without `file` and the slashes
    // before it, or the whole `url` when it does not end with `file`.
    std::string_view base() const;
    // The host of `url` (see known::host).
    std::string_view host() const;
    friend bool operator==(const Download&, const Download&) = default;
};

// The pinned address and digest of one built-in model. An empty text is not pinned: an
// empty digest leaves the description without "sha256", which leaves it without a download.
struct Pin {
    std::string_view id;
    std::string_view file;
    std::string_view url;
    std::string_view sha256;
};

// This build's pins, in the order of `all`.
std::span<const Pin> pins();

manifest::Licence licence(std::string_view name, manifest::Commercial commercial, std::string_view url,
                          std::string_view notice);

// The detector, then the two recognisers, built fresh on each call; `sha256` from the pins.
std::vector<manifest::ModelManifest> all();
std::vector<manifest::ModelManifest> all(std::span<const Pin> pins);

// The pinned download of a built-in model: none for another id (letter case counts), or when
// the description forbids commercial use or lacks "sizeBytes" or "sha256".
std::optional<Download> download(std::string_view id);
std::optional<Download> download(std::string_view id, std::span<const Pin> pins);

// The host of an https:// address (a port stays part of it); empty for any other address.
std::string_view host(std::string_view url);

}  // namespace zorva::faces::known
