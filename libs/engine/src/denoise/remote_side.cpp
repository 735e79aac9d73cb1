// The remote denoise server of a loaded network: named by the environment, greeted once, and
// measured on the check tile so that each photo can tell whether it is worth the trip.

#include <chrono>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "denoise/reasons.h"
#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/denoise_core/archive/hash.h"
#include "zorva/engine/denoise/network.h"

namespace zorva::engine::denoise {

namespace remote = ::zorva::denoise::remote;

namespace {

// The variable trimmed; none when absent or not UTF-8.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !base::is_valid_utf8(value)) return std::nullopt;
    // Copied into a string of its own, because the memory getenv returns belongs to the
    // environment and may change with it.
    return std::string(base::trim(value));
}

}  // namespace

// A null result means there is no remote side: the address is unset, not UTF-8 or blank after
// trimming, or the model file could not be hashed. No contact is made here beyond building the
// client; the greeting waits for usable().
std::unique_ptr<RemoteSide> RemoteSide::from_env(const std::filesystem::path& model, const DenoiserManifest& manifest) {
    std::string sha256;
    if (manifest.sha256) {
        sha256 = *manifest.sha256;
    } else if (std::getenv("ZORVA_DENOISE_URL")) {
        // Hashing reads the model file, so it happens only when the manifest brings no digest and
        // an address variable is set.
        auto digest = denoise_core::hash::sha256_file(model);
        if (!digest) return nullptr;
        sha256 = std::move(*digest);
    }
    const auto address = env_text("ZORVA_DENOISE_URL");
    if (!address || address->empty()) return nullptr;
    std::string token = env_text("ZORVA_DENOISE_TOKEN").value_or("");
    return std::make_unique<RemoteSide>(std::make_unique<remote::Remote>(*address, std::move(token), sha256, manifest.tile));
}

// Asks the server who it is, then times the check tile built from the tile it reported. Any
// failure becomes a "not used" cause with a text to show.
std::expected<RemoteSide::Greeted, base::ErrorCause> RemoteSide::greet() {
    auto info = client_->hello();
    if (!info) return std::unexpected(not_used(info.error().message()));
    const auto tile = ::zorva::denoise::cpu::check_tile(info->tile);
    double best = 0;
    // The faster of two runs counts: 180 ms and then 120 ms give 120.
    for (int k = 0; k < 2; ++k) {
        const auto start = std::chrono::steady_clock::now();
        auto answer = client_->try_run(tile);
        // The answer has two layers: an empty outer one means no slot was free, an error inside it
        // means the run itself failed.
        if (!answer) return std::unexpected(not_used("no free slot for the check tile"));
        if (!*answer) return std::unexpected(not_used("the check tile failed: " + answer->error().message()));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = k == 0 ? ms : std::min(best, ms);
    }
    return Greeted{std::move(*info), best};
}

// The greeting's result comes from server_, but health is asked on each call, so a server that
// greeted well can still be refused later for failed tiles.
std::expected<remote::Remote*, base::ErrorCause> RemoteSide::usable(bool wait) {
    const auto* server = server_.get(wait, [this] { return greet(); });
    if (!server) return std::unexpected(not_used("not contacted yet"));
    if (!*server) return std::unexpected(server->error());
    if (client_->healthy()) return client_.get();
    return std::unexpected(
        not_used(fmt::format("it failed {} tiles ({})", client_->failures(), client_->last_error().value_or(""))));
}

// Null both when there is no greeting yet and when it failed. The pointer leads into server_, so
// it must not outlive this object.
const RemoteSide::Greeted* RemoteSide::greeted() const {
    const auto* server = server_.peek();
    return server && *server ? &**server : nullptr;
}

}  // namespace zorva::engine::denoise
