#pragma once
// The models installed in the denoise models folder, their fingerprints and the key that
// names a photo's denoised picture. No state of their own: callable from any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/denoise_core/bayer.h"
#include "zorva/denoise_core/manifest/manifest.h"
#include "zorva/raw/cfa.h"

namespace zorva::engine::denoise {

inline constexpr std::uint64_t MANIFEST_CAP = 65536;
inline constexpr std::uint64_t ACCEPTANCE_CAP = 8192;

struct Installed {
    denoise_core::manifest::DenoiserManifest manifest;
    std::filesystem::path model;  // the folder's "model.onnx"; the folder is its parent
    nlohmann::json accepted;      // "installed.json"; null when missing, too long or not JSON

    // "{id}@{digest}:{size}": the digest recorded at install time, else the description's,
    // else empty; the size of the model file as it is now (0 when unreadable). A changed
    // file or a re-install changes it, and with it every product key.
    std::string fingerprint() const;
};

// The folders that hold a complete model whose description names the folder, sorted by id
// byte by byte; anything unlisted or unreadable is left out.
std::vector<Installed> installed_models(const std::filesystem::path& models_dir);

// The content-hash name of a photo's denoised picture: the model's fingerprint and the
// photo's source only, so one picture serves every Denoise amount.
std::string product_key(const std::string& fingerprint, const catalog::model::Photo& photo);

// The Bayer layout of the pattern's 2×2 cell at the origin; none when it is not Bayer or the
// pattern cannot supply the cell.
std::optional<denoise_core::bayer::Layout> layout_of(const raw::Cfa& cfa);

}  // namespace zorva::engine::denoise
