// The reader of face-model descriptions: objects key by key (each key once, required keys
// checked at the end, keys it does not name skipped), enumerations as exact strings.

#include <array>
#include <cstdint>
#include <span>
#include <unordered_set>

#include "zorva/faces/manifest/manifest.h"
#include "zorva/json/read.h"

namespace zorva::faces::manifest {
namespace reading {

using json::Kind;
using json::Result;
using json::Source;

using FieldReader = json::FunctionRef<Result<void>(std::size_t, Source&)>;
using OtherReader = json::FunctionRef<Result<void>(std::string_view, Source&)>;

// The keys of `names` go to `field` by index, others to `other` (unless null: then they are
// skipped, and one met twice fails too); a key met twice fails, and so does a missing key
// whose bit is set in `required`.
Result<void> object(Source& s, std::string_view what, std::span<const std::string_view> names, std::uint32_t required,
                    FieldReader field, const OtherReader* other = nullptr) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind != Kind::Object) return json::fail(json::invalid_type(s.found(), what));
    // Bit i stands for names[i], in step with `required`, so a list can have at most 32 names. The
    // longest one here has 13.
    std::uint32_t seen = 0;
    std::unordered_set<std::string_view> others;  // the texts live until the read ends
    auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != key) continue;
            const std::uint32_t bit = std::uint32_t{1} << i;
            if (seen & bit) return json::fail(json::duplicate_field(key));
            seen |= bit;
            return field(i, value);
        }
        // With a callback, repeats of unnamed keys are not tracked here. The callback must refuse
        // those it cares about.
        if (other) return (*other)(key, value);
        if (!others.insert(key).second) return json::fail(json::duplicate_field(key));
        return {};
    });
    if (!r) return r;
    // Runs after the whole object, since keys may come in any order. If several are missing, the
    // first in `names` order is reported.
    for (std::size_t i = 0; i < names.size(); ++i)
        if ((required >> i & 1u) && !(seen >> i & 1u)) return json::fail(json::missing_field(names[i]));
    return {};
}

// The type of `out` picks the codec, so a field's declared type decides which JSON is accepted for
// it.
template <class T>
Result<void> value(Source& s, T& out) {
    return json::Codec<T>::read(s, out);
}

// The position of the text in `names` is cast to E, so the table must follow the order of the
// enumerators. `out` is left untouched on failure. E may also be a plain integer, as for `kind` in
// read_output.
template <class E, std::size_t N>
Result<void> enumeration(Source& s, E& out, const std::array<std::string_view, N>& names) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind != Kind::String) return json::fail(json::invalid_type(s.found(), "a string"));
    auto text = s.get_string();
    if (!text) return json::fail(text.error());
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == *text) {
            out = static_cast<E>(i);
            return {};
        }
    }
    return json::fail(json::unknown_variant(*text, names));
}

// Order carries the meaning in these tables: "embedder" is at index 1 and becomes the Role with
// value 1. Reordering one would change what a file means without any error.
constexpr std::array<std::string_view, 2> ROLES{"detector", "embedder"};
constexpr std::array<std::string_view, 3> COMMERCIAL{"yes", "no", "unknown"};
constexpr std::array<std::string_view, 2> COLOURS{"rgb", "bgr"};
constexpr std::array<std::string_view, 2> RESIZES{"stretch", "letterbox"};
constexpr std::array<std::string_view, 2> KINDS{"embedding", "detector"};

// No key is required, and a missing one leaves its field as it was, so the caller must pass a
// freshly reset object.
Result<void> read_licence(Source& s, Licence& out) {
    static constexpr std::array<std::string_view, 4> names{"name", "commercial", "url", "notice"};
    return object(s, "struct Licence", names, 0, [&](std::size_t i, Source& v) -> Result<void> {
        switch (i) {
            case 0: return value(v, out.name);
            case 1: return enumeration(v, out.commercial, COMMERCIAL);
            case 2: return value(v, out.url);
            default: return value(v, out.notice);
        }
    });
}

// As with the licence, missing keys keep the values already in `out`, which are the defaults when
// read_description calls this.
Result<void> read_input(Source& s, InputSpec& out) {
    static constexpr std::array<std::string_view, 6> names{"width", "height", "colour", "mean", "std", "resize"};
    return object(s, "struct InputSpec", names, 0, [&](std::size_t i, Source& v) -> Result<void> {
        switch (i) {
            case 0: return value(v, out.width);
            case 1: return value(v, out.height);
            case 2: return enumeration(v, out.colour, COLOURS);
            case 3: return value(v, out.mean);
            case 4: return value(v, out.std);
            default: return enumeration(v, out.resize, RESIZES);
        }
    });
}

// `dim` or `decoder` may come before `kind`, so the parts are held in locals and the variant is
// built once the object has ended.
Result<void> read_output(Source& s, OutputSpec& out) {
    static constexpr std::array<std::string_view, 3> names{"kind", "dim", "decoder"};
    // This 0 is not a silent default: the required mask 1 makes a missing `kind` fail before the
    // value is used.
    std::size_t kind = 0;
    // Being optional, these tell a key that was absent from one that held 0 or an empty text.
    std::optional<std::uint32_t> dim;
    std::optional<std::string> decoder;
    auto r = object(s, "enum OutputSpec", names, 1, [&](std::size_t i, Source& v) -> Result<void> {
        switch (i) {
            case 0: return enumeration(v, kind, KINDS);
            case 1: {
                std::uint32_t d = 0;
                if (auto got = value(v, d); !got) return got;
                dim = d;
                return {};
            }
            default: {
                std::string d;
                if (auto got = value(v, d); !got) return got;
                decoder = std::move(d);
                return {};
            }
        }
    });
    if (!r) return r;
    // Index 0 in KINDS is "embedding". Only the key that fits the kind is demanded: a `decoder`
    // given with an embedding is still read, so it must be well formed, but is then dropped.
    if (kind == 0) {
        if (!dim) return json::fail(json::missing_field("dim"));
        out = Embedding{*dim};
    } else {
        if (!decoder) return json::fail(json::missing_field("decoder"));
        out = DetectorOutput{std::move(*decoder)};
    }
    return {};
}

Result<void> read_thresholds(Source& s, Thresholds& out) {
    static constexpr std::array<std::string_view, 3> names{"matchCosine", "score", "nmsIou"};
    return object(s, "struct Thresholds", names, 0, [&](std::size_t i, Source& v) -> Result<void> {
        switch (i) {
            case 0: return value(v, out.match_cosine);
            case 1: return value(v, out.score);
            default: return value(v, out.nms_iou);
        }
    });
}

// The shared core of `parse`, read_flattened and the manifest codec. It checks structure only, and
// leaves the rules on values to `validate`. After a failure `out` may be partly filled.
Result<void> read_description(Source& s, ModelManifest& out, const OtherReader* other) {
    static constexpr std::array<std::string_view, 13> names{"id",         "name",  "version", "role",      "licence",
                                                            "source",     "sha256", "sizeBytes", "provenance",
                                                            "input",      "output", "thresholds", "speed"};
    // Bits 0 to 3 and 10 are id, name, version, role and output, which makes 1039. The bits and
    // the cases below follow positions in `names`, so a key inserted in the middle shifts both.
    constexpr std::uint32_t required = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 10;
    // Clears what a reused object held, so optional keys missing from the text end up with
    // defaults and not old values.
    out = ModelManifest{};
    return object(
        s, "struct ModelManifest", names, required,
        [&](std::size_t i, Source& v) -> Result<void> {
            switch (i) {
                case 0: return value(v, out.id);
                case 1: return value(v, out.name);
                case 2: return value(v, out.version);
                case 3: return enumeration(v, out.role, ROLES);
                case 4: return read_licence(v, out.licence);
                case 5: return value(v, out.source);
                case 6: return value(v, out.sha256);
                case 7: return value(v, out.size_bytes);
                case 8: return value(v, out.provenance);
                case 9: return read_input(v, out.input);
                case 10: return read_output(v, out.output);
                case 11: return read_thresholds(v, out.thresholds);
                default: return value(v, out.speed);
            }
        },
        other);
}

}  // namespace reading

using namespace reading;

// The pointer to the parameter is good for the whole read, which finishes before this function
// returns.
Result<void> read_flattened(Source& s, ModelManifest& out, OtherReader other) { return read_description(s, out, &other); }

// Size first, then structure, then rules, so `validate` sees only a completely read manifest. A
// missing or repeated key is reported as not_json, like a syntax error, while a broken rule keeps
// the error from `validate`.
std::expected<ModelManifest, ManifestError> parse(std::string_view text) {
    if (text.size() > MAX_TEXT_BYTES) return std::unexpected(ManifestError::too_large());
    ModelManifest m;
    json::TextReader reader(MAX_TEXT_BYTES);
    auto r = reader.read(text, [&](Source& s) { return read_description(s, m, nullptr); });
    if (!r) return std::unexpected(ManifestError::not_json(r.error().message()));
    if (auto v = validate(m); !v) return std::unexpected(std::move(v.error()));
    return m;
}

}  // namespace zorva::faces::manifest

namespace zorva::json {

// Does not call `validate`, so whoever reads a manifest through this codec has to do that
// separately.
Result<void> Codec<faces::manifest::ModelManifest>::read(Source& s, faces::manifest::ModelManifest& out) {
    return faces::manifest::read_description(s, out, nullptr);
}

Result<void> Codec<faces::manifest::Licence>::read(Source& s, faces::manifest::Licence& out) {
    // read_licence writes only the keys it meets, so without this reset a reused object would keep
    // old values. The manifest codec needs no such line, as read_description does its own.
    out = {};
    return faces::manifest::read_licence(s, out);
}

}  // namespace zorva::json
