// Finding installed denoise models, their fingerprints and product keys.

#include "zorva/engine/denoise/installed.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "zorva/denoise_core/manifest/licence.h"
#include "zorva/engine/denoise/settings.h"
#include "zorva/engine/render/keys.h"
#include "zorva/json/read.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::denoise {

namespace fs = std::filesystem;

namespace {

// A folder counts as a model only if its name is a valid id, it holds "model.onnx", and its
// manifest parses and names the same id. Anything else gives nullopt, which the listing skips
// without an error.
std::optional<Installed> installed_in(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (!denoise_core::licence::valid_id(name)) return std::nullopt;
    std::error_code ec;
    if (!entry.is_directory(ec)) return std::nullopt;
    const fs::path model = entry.path() / "model.onnx";
    if (!fs::is_regular_file(model, ec)) return std::nullopt;
    auto description = read_capped(entry.path() / "denoise-model.json", MANIFEST_CAP);
    if (!description) return std::nullopt;
    auto manifest = denoise_core::manifest::parse(*description);
    // A folder copied or renamed under another id is refused here.
    if (!manifest || manifest->id != name) return std::nullopt;
    Installed installed{std::move(*manifest), model, nullptr};
    // The acceptance record is optional: if it is absent or does not parse, accepted stays null
    // and the model is still listed.
    if (auto record = read_capped(entry.path() / "installed.json", ACCEPTANCE_CAP))
        if (auto value = json::parse_value(*record, ACCEPTANCE_CAP)) installed.accepted = std::move(*value);
    return installed;
}

}  // namespace

// The digest in the acceptance record wins over the manifest's. The text is id, digest and size,
// as in "denoiser@ab12:5000"; without a digest that part is empty, and an unreadable size becomes
// 0.
std::string Installed::fingerprint() const {
    std::optional<std::string> digest = manifest.sha256;
    if (accepted.is_object())
        if (auto found = accepted.find("sha256"); found != accepted.end() && found->is_string())
            digest = found->get<std::string>();
    std::error_code ec;
    std::uint64_t size = fs::file_size(model, ec);
    if (ec) size = 0;
    return fmt::format("{}@{}:{}", manifest.id, digest.value_or(""), size);
}

std::vector<Installed> installed_models(const fs::path& models_dir) {
    std::vector<Installed> found;
    std::error_code ec;
    fs::directory_iterator it(models_dir, ec);
    if (ec) return found;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (auto installed = installed_in(*it)) found.push_back(std::move(*installed));
    }
    // Directory order is unspecified, so sorting by id gives callers a stable order.
    std::ranges::stable_sort(found, {}, [](const Installed& m) -> const std::string& { return m.manifest.id; });
    return found;
}

// Combines the model's fingerprint with the text describing the photo's source, so a change in
// either gives another key. The order and types of the fields are part of the key: altering them
// changes the key of every picture.
std::string product_key(const std::string& fingerprint, const catalog::model::Photo& photo) {
    preview::hash::Hasher128 hasher;
    hasher.str("bndn").u64(1).str(fingerprint).str(render_keys::source_text(photo));
    return hasher.finish().to_hex();
}

std::optional<denoise_core::bayer::Layout> layout_of(const raw::Cfa& cfa) {
    // Rejects a zero side, which would divide by zero in the lookup below, and a pattern with too
    // few entries: a 2 x 2 cell needs four.
    if (cfa.width == 0 || cfa.height == 0 || cfa.pattern.size() < cfa.width * cfa.height) return std::nullopt;
    // Coordinates wrap round the cell, so a cell one pixel wide answers x = 1 with its column 0.
    const auto at = [&](std::size_t x, std::size_t y) { return cfa.pattern[(y % cfa.height) * cfa.width + x % cfa.width]; };
    return denoise_core::bayer::Layout::from_cell(at(0, 0), at(1, 0), at(0, 1), at(1, 1));
}

}  // namespace zorva::engine::denoise
