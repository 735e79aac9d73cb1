// The description's JSON form: the records' codecs, the tagged output-level rule, reading
// (capped, byte-order mark skipped) and the file and value forms.

#include <nlohmann/json.hpp>

#include "zorva/denoise_core/manifest/manifest.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/write.h"

namespace zorva::denoise_core {

namespace json_forms {

namespace json = zorva::json;

// A record read only from an object: the record layer also takes positional arrays.
template <class T>
struct ObjectOnly {
    static void write(json::Writer& w, const T& v) { json::Codec<T>::write(w, v); }
    static json::Result<void> read(json::Source& s, T& out) {
        auto kind = s.kind();
        if (!kind) return json::fail(kind.error());
        if (*kind != json::Kind::Object) return json::fail(json::invalid_type(s.found(), "an object"));
        return json::Codec<T>::read(s, out);
    }
};

// {"kind": "none"} or {"kind": "matchMean", "nominal": x, "max_deviation": y}, "kind"
// anywhere in the object; with "none" the other members are not looked at.
struct GainForm {
    // An empty gain writes "kind" alone; the two numbers are written only when there is a rule to
    // hold them.
    static void write(json::Writer& w, const manifest::Gain& gain) {
        w.begin_object();
        w.key("kind");
        w.string(gain ? "matchMean" : "none");
        if (gain) {
            w.key("nominal");
            w.f32(gain->nominal);
            w.key("max_deviation");
            w.f32(gain->max_deviation);
        }
        w.end_object();
    }

    static json::Result<void> read(json::Source& s, manifest::Gain& out) {
        auto kind = s.kind();
        if (!kind) return json::fail(kind.error());
        if (*kind != json::Kind::Object) return json::fail(json::invalid_type(s.found(), "an object"));
        // The numbers may come before "kind", so they are kept as raw content until the tag is
        // known. Reading them as floats at once would make {"nominal": "x", "kind": "none"} fail,
        // though "none" ignores them.
        std::optional<std::string> tag;
        std::optional<json::Content> nominal;
        std::optional<json::Content> deviation;
        auto r = s.for_each_field([&](std::string_view key, json::Source& value) -> json::Result<void> {
            if (key == "kind") {
                // A repeated member is refused, not overwritten, and for the two numbers this
                // holds even when the kind is "none". Keys other than these three raise no error
                // here.
                if (tag) return json::fail(json::duplicate_field(key));
                std::string text;
                if (auto t = json::Codec<std::string>::read(value, text); !t) return t;
                tag = std::move(text);
            } else if (key == "nominal" || key == "max_deviation") {
                auto& slot = key == "nominal" ? nominal : deviation;
                if (slot) return json::fail(json::duplicate_field(key));
                auto content = value.take_content();
                if (!content) return json::fail(content.error());
                slot = std::move(*content);
            }
            return {};
        });
        if (!r) return r;
        // The tag is settled before the numbers are asked for, so an object without "kind" reports
        // that first, whatever else it lacks.
        if (!tag) return json::fail(json::missing_field("kind"));
        if (*tag == "none") {
            // Clears a rule that `out` may already hold, since the caller's object need not be
            // empty.
            out.reset();
            return {};
        }
        if (*tag != "matchMean") {
            static constexpr std::string_view KINDS[] = {"none", "matchMean"};
            return json::fail(json::unknown_variant(*tag, KINDS));
        }
        // Filled aside and copied to `out` only once both numbers have been read, so a failure
        // leaves the caller's gain as it was.
        manifest::MatchMean m;
        if (!nominal) return json::fail(json::missing_field("nominal"));
        if (!deviation) return json::fail(json::missing_field("max_deviation"));
        // Plays the kept content back through the ordinary float codec, so a wrong type is judged
        // by the same rules as a float read directly.
        auto read_float = [](const json::Content& c, float& v) {
            return json::read_content(c, [&](json::Source& e) { return json::Codec<float>::read(e, v); });
        };
        if (auto n = read_float(*nominal, m.nominal); !n) return n;
        if (auto d = read_float(*deviation, m.max_deviation); !d) return d;
        out = m;
        return {};
    }
};

}  // namespace json_forms

namespace licence {
// The type_identity argument makes this findable by argument-dependent lookup in the enum's own
// namespace, so the table has to stay in the namespace of the type it describes. The same goes for
// the other json_enum and json_record functions.
constexpr auto json_enum(std::type_identity<Commercial>) {
    return std::array{json::name(Commercial::Yes, "yes"), json::name(Commercial::No, "no"),
                      json::name(Commercial::Unknown, "unknown")};
}
// No field is marked required here, unlike several of the manifest's own.
constexpr auto json_record(std::type_identity<Licence>) {
    return json::record("Licence", json::field("name", &Licence::name), json::field("commercial", &Licence::commercial),
                        json::field("url", &Licence::url), json::field("notice", &Licence::notice));
}
}  // namespace licence

namespace manifest {
constexpr auto json_enum(std::type_identity<Domain>) { return std::array{json::name(Domain::BayerToRgb, "bayerToRgb")}; }
constexpr auto json_record(std::type_identity<DenoiserManifest>) {
    using M = DenoiserManifest;
    // The strings are the file format, separate from the C++ names: size_bytes is "sizeBytes" in
    // the file, so a member can be renamed without touching its string. The licence goes through
    // ObjectOnly because the check on the outer object does not reach nested records, and the gain
    // through GainForm because its shape depends on a tag.
    return json::record(
        "DenoiserManifest", json::field("id", &M::id).required(), json::field("name", &M::name).required(),
        json::field("version", &M::version).required(),
        json::field("licence", &M::licence).via<json_forms::ObjectOnly<licence::Licence>>(),
        json::field("source", &M::source), json::field("sha256", &M::sha256),
        json::field("sizeBytes", &M::size_bytes), json::field("provenance", &M::provenance),
        json::field("domain", &M::domain).required(), json::field("tile", &M::tile).required(),
        json::field("overlap", &M::overlap).required(),
        json::field("gain", &M::gain).required().via<json_forms::GainForm>());
}
}  // namespace manifest

}  // namespace zorva::denoise_core

// These instantiations need the json_enum and json_record tables above, so they come after them.
// They stand outside denoise_core because an explicit instantiation must be in a namespace that
// encloses the template's.
template struct zorva::json::Codec<zorva::denoise_core::licence::Licence>;
template struct zorva::json::Codec<zorva::denoise_core::manifest::DenoiserManifest>;

namespace zorva::denoise_core {

namespace licence {
// The json:: prefix matters: an unqualified call would find this function again and recurse
// without end.
nlohmann::json to_value(const Licence& licence) { return json::to_value(licence); }
nlohmann::json to_value(Commercial commercial) { return json::to_value(commercial); }
}  // namespace licence

namespace manifest {

// Nothing is returned unless it has been both read and validated, so callers get a manifest that
// passed validate(). Malformed text and well-formed JSON of the wrong shape both end as not_json,
// with the reader's message kept.
std::expected<DenoiserManifest, ManifestError> parse(std::string_view bytes) {
    // Measured before the byte-order mark is dropped, so the mark's three bytes count towards the
    // cap.
    if (bytes.size() > MAX_MANIFEST_BYTES) return std::unexpected(ManifestError::too_large());
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    DenoiserManifest out;
    json::TextReader reader(MAX_MANIFEST_BYTES);
    auto r = reader.read(bytes, [&](json::Source& s) { return json_forms::ObjectOnly<DenoiserManifest>::read(s, out); });
    if (!r) return std::unexpected(ManifestError::not_json(r.error().message()));
    if (auto v = validate(out); !v) return std::unexpected(std::move(v.error()));
    return out;
}

std::string file_text(const DenoiserManifest& manifest) { return json::to_pretty_text(manifest); }

nlohmann::json to_value(const DenoiserManifest& manifest) { return json::to_value(manifest); }

}  // namespace manifest

}  // namespace zorva::denoise_core
