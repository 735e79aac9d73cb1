#pragma once
// A denoise model's description ("denoise-model.json" beside its network file): its name,
// licence, origin, the network file's digest and size, and how the network is run.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/denoise_core/manifest/gain.h"
#include "zorva/denoise_core/manifest/licence.h"

namespace zorva::denoise_core::manifest {

// The network maps a packed Bayer tile to red, green and blue at twice its side.
enum class Domain { BayerToRgb };

struct DenoiserManifest {
    std::string id;
    std::string name;
    std::string version;
    licence::Licence licence;
    std::optional<std::string> source;  // https address the model comes from
    std::optional<std::string> sha256;  // of the network file
    std::optional<std::uint64_t> size_bytes;
    std::string provenance;
    Domain domain = Domain::BayerToRgb;
    std::uint32_t tile = 0;     // in 2×2 Bayer cells
    std::uint32_t overlap = 0;  // in the same cells
    Gain gain;
    friend bool operator==(const DenoiserManifest&, const DenoiserManifest&) = default;
};

inline constexpr std::size_t MAX_MANIFEST_BYTES = 65536;
inline constexpr std::uint64_t MAX_NETWORK_BYTES = std::uint64_t{1} << 31;

class ManifestError {
public:
    enum class Variant { TooLarge, NotJson, Invalid };

    static ManifestError too_large() { return {Variant::TooLarge, "", ""}; }
    static ManifestError not_json(std::string reader_message) { return {Variant::NotJson, "", std::move(reader_message)}; }
    static ManifestError invalid(std::string label, std::string rule) {
        return {Variant::Invalid, std::move(label), std::move(rule)};
    }

    Variant variant() const noexcept { return variant_; }
    // The field label of an invalid description ("tile", "licence.url").
    const std::string& label() const noexcept { return label_; }
    // The broken rule's text, or the JSON reader's message.
    const std::string& detail() const noexcept { return detail_; }
    base::ErrorKind kind() const noexcept;
    std::string message() const;

    friend bool operator==(const ManifestError&, const ManifestError&) = default;

private:
    ManifestError(Variant variant, std::string label, std::string detail)
        : variant_(variant), label_(std::move(label)), detail_(std::move(detail)) {}

    Variant variant_;
    std::string label_;
    std::string detail_;
};

static_assert(base::LibraryError<ManifestError>);

// The file's bytes to a description that has passed validate.
std::expected<DenoiserManifest, ManifestError> parse(std::string_view bytes);
// Nothing, or the invalid error of the first rule broken.
std::expected<void, ManifestError> validate(const DenoiserManifest& manifest);

// The rule text a text breaks (length in Unicode scalar values within [min, max], no control
// characters but line feed), or none.
std::optional<std::string> text(std::string_view value, std::size_t min, std::size_t max);
// The rule text an address breaks (absent passes), or none.
std::optional<std::string> url(const std::optional<std::string>& value);

// The file form: pretty JSON, two-space indent, members in declared order.
std::string file_text(const DenoiserManifest& manifest);
// The JSON value (objects print their members in key order).
nlohmann::json to_value(const DenoiserManifest& manifest);

}  // namespace zorva::denoise_core::manifest
