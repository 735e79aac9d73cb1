/*
 * Turns an ICC profile into a registered proofing table and returns its display name with the key
 * it was registered under. load reads the file and hands its bytes to from_bytes, which builds the
 * table, checks it and registers it under the hash from proof_key.
 */
#include "zorva/engine/develop/proof.h"

#include <filesystem>

#include <fmt/format.h>

#include "zorva/base/siphash.h"
#include "zorva/base/unicode.h"
#include "zorva/pipeline/proof.h"
#include "zorva/print/profile_file.h"

namespace zorva::engine::proof {

using print::PrintError;
using print::PrintResult;
using print::failure;
using print::invalid;
using print::too_large;

namespace fs = std::filesystem;
using codecs::proof::ProofIntent;

// The intent kind and the paper and ink choice are hashed along with the bytes, since each changes
// the table: one profile proofed two ways must get two keys. The size goes in first to mark where
// the profile's bytes end.
std::uint64_t proof_key(std::span<const std::uint8_t> profile, ProofIntent intent, bool paper_ink) {
    base::SipHasher<1, 3, 64> hasher(base::SipKey{0, 0});
    hasher.write_u64(profile.size());
    hasher.write(profile);
    hasher.write_u64(static_cast<std::uint64_t>(intent.kind));
    const std::uint8_t flag = paper_ink ? 1 : 0;
    hasher.write(std::span(&flag, 1));
    return hasher.finish()[0];
}

PrintResult<Loaded> from_bytes(std::span<const std::uint8_t> profile, ProofIntent intent, bool paper_ink,
                                              std::string fallback_name) {
    auto table = codecs::proof::proof_table(profile, intent, paper_ink);
    if (!table) return std::unexpected(PrintError(base::ErrorCause::of(table.error())));
    auto lut = pipeline::output::ProofLut::make(table->size, std::move(table->entries));
    // A table can be read from the profile and still be refused here, before anything is
    // registered.
    if (!lut) return failure(base::ErrorKind::Unsupported, "the profile's tables give no usable colours");
    const auto key = pipeline::output::register_proof_profile(proof_key(profile, intent, paper_ink), std::move(*lut));
    // The profile's own description is preferred, and the fallback name serves only when it has
    // none.
    return Loaded{table->description ? std::move(*table->description) : std::move(fallback_name), key};
}

PrintResult<Loaded> load(std::string_view path_text, ProofIntent intent, bool paper_ink) {
    const std::string path(base::trim_white(path_text));
    const fs::path file(path);
    // Never waits on a FIFO or a device, and holds to the cap should the file grow meanwhile.
    auto bytes = print::read_profile_file(file, codecs::proof::MAX_PROOF_PROFILE_BYTES);
    if (!bytes) {
        if (bytes.error().kind == print::ProfileFileError::Kind::TooLarge)
            return too_large(fmt::format("{}: too large for an ICC profile", path));
        return failure(bytes.error().error_kind(), fmt::format("{}: {}", path, bytes.error().message));
    }
    // The span only borrows from bytes, which stays alive until from_bytes has returned.
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    // A file name need not be valid UTF-8, so the stem is converted before it can become a display
    // name; "coated.icc" gives "coated".
    auto loaded = from_bytes(data, intent, paper_ink, base::to_valid_utf8(file.stem().native()));
    // from_bytes knows nothing of the file, so the path is put in front of its error here.
    if (!loaded) return std::unexpected(std::move(loaded.error()).within(path + ": "));
    return loaded;
}

}  // namespace zorva::engine::proof
