#pragma once
// The description of one face model ("face-model.json" beside its "model.onnx"): identity,
// role, licence, origin and digest, input preparation, output form, thresholds and speed;
// read, validated and written.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zorva/base/error.h"
#include "zorva/json/codec.h"

namespace zorva::faces::manifest {

enum class Role : std::uint8_t { Detector, Embedder };
enum class Commercial : std::uint8_t { Yes, No, Unknown };
enum class Colour : std::uint8_t { Rgb, Bgr };
enum class Resize : std::uint8_t { Stretch, Letterbox };

struct Licence {
    std::string name;
    Commercial commercial = Commercial::Unknown;
    std::optional<std::string> url;
    std::string notice;
    friend bool operator==(const Licence&, const Licence&) = default;
};

struct InputSpec {
    std::uint32_t width = 112;
    std::uint32_t height = 112;
    Colour colour = Colour::Rgb;
    std::array<float, 3> mean{127.5f, 127.5f, 127.5f};
    std::array<float, 3> std{127.5f, 127.5f, 127.5f};
    Resize resize = Resize::Stretch;
    friend bool operator==(const InputSpec&, const InputSpec&) = default;
};

struct Embedding {
    std::uint32_t dim = 0;
    friend bool operator==(const Embedding&, const Embedding&) = default;
};
struct DetectorOutput {
    std::string decoder;
    friend bool operator==(const DetectorOutput&, const DetectorOutput&) = default;
};
using OutputSpec = std::variant<Embedding, DetectorOutput>;

struct Thresholds {
    std::optional<float> match_cosine;
    std::optional<float> score;
    std::optional<float> nms_iou;
    friend bool operator==(const Thresholds&, const Thresholds&) = default;
};

struct ModelManifest {
    std::string id;
    std::string name;
    std::string version;
    Role role = Role::Embedder;
    Licence licence;
    std::optional<std::string> source;
    std::optional<std::string> sha256;
    std::optional<std::uint64_t> size_bytes;
    std::string provenance;
    InputSpec input;
    OutputSpec output;
    Thresholds thresholds;
    std::optional<float> speed;
    friend bool operator==(const ModelManifest&, const ModelManifest&) = default;
};

inline constexpr std::size_t MAX_TEXT_BYTES = 65'536;
inline constexpr std::uint64_t MAX_MODEL_BYTES = 536'870'912;

class ManifestError {
public:
    enum class Reason : std::uint8_t { TooLarge, NotJson, Invalid };

    static ManifestError too_large() { return {Reason::TooLarge, {}, {}}; }
    static ManifestError not_json(std::string reader_message) { return {Reason::NotJson, {}, std::move(reader_message)}; }
    static ManifestError invalid(std::string field, std::string message) {
        return {Reason::Invalid, std::move(field), std::move(message)};
    }

    Reason reason() const noexcept { return reason_; }
    // The offending key path (Invalid only).
    const std::string& field() const noexcept { return field_; }
    // The rule text (Invalid) or the JSON reader's message (NotJson).
    const std::string& detail() const noexcept { return detail_; }

    base::ErrorKind kind() const noexcept;
    // The shown text.
    std::string message() const;

    friend bool operator==(const ManifestError&, const ManifestError&) = default;

private:
    ManifestError(Reason reason, std::string field, std::string detail)
        : reason_(reason), field_(std::move(field)), detail_(std::move(detail)) {}

    Reason reason_;
    std::string field_;
    std::string detail_;
};
static_assert(base::LibraryError<ManifestError>);

using Check = std::expected<void, ManifestError>;

// Reads at most MAX_TEXT_BYTES of JSON into a description, then validates it.
std::expected<ModelManifest, ManifestError> parse(std::string_view text);
// Every rule in order; the first broken one.
Check validate(const ModelManifest& m);
// 1 to 64 bytes: a lower-case ASCII letter or digit, then also '.', '_' or '-'.
bool valid_id(std::string_view id);
// The speed sentence of the models list; empty for a speed that is not a finite positive number.
std::string describe_speed(float speed);

// The rule checks validate applies, each naming `field` when it fails.
Check text(std::string_view field, std::string_view value, std::size_t min, std::size_t max);
Check url(std::string_view field, const std::optional<std::string>& value);
Check ratio(std::string_view field, std::optional<float> value, float lo, float hi);

// The description's keys read out of a larger object: `other` gets every key the description
// does not name. The description is not validated.
json::Result<void> read_flattened(json::Source& object, ModelManifest& out,
                                  json::FunctionRef<json::Result<void>(std::string_view, json::Source&)> other);

}  // namespace zorva::faces::manifest

namespace zorva::json {

// Objects only, enumerations as their strings only; written with the key order above
// (json::to_pretty_text gives the stored text).
template <>
struct Codec<faces::manifest::ModelManifest> {
    static void write(Writer& w, const faces::manifest::ModelManifest& v);
    static Result<void> read(Source& s, faces::manifest::ModelManifest& out);
};
template <>
struct Codec<faces::manifest::Licence> {
    static void write(Writer& w, const faces::manifest::Licence& v);
    static Result<void> read(Source& s, faces::manifest::Licence& out);
};

}  // namespace zorva::json
