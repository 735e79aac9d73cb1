// The writer of face-model descriptions: keys in the stored order, absent optional values as
// null (an absent speed leaves its key out).

#include "zorva/faces/manifest/manifest.h"
#include "zorva/json/writer.h"

namespace zorva::json {
namespace writing {

namespace m = faces::manifest;

// A value other than Detector is written as "embedder", so a third role would need its own case
// here.
constexpr std::string_view role_name(m::Role r) { return r == m::Role::Detector ? "detector" : "embedder"; }
constexpr std::string_view commercial_name(m::Commercial c) {
    return c == m::Commercial::Yes ? "yes" : c == m::Commercial::No ? "no" : "unknown";
}

// The key has to go out before its value. The codec is picked by the static type of v, so an
// optional reaches the codec for optionals, and the licence reaches the one defined below.
template <class T>
void put(Writer& w, std::string_view key, const T& v) {
    w.key(key);
    Codec<T>::write(w, v);
}

// Serves the enum names, which are views of literals and go straight to the writer without a
// codec.
void put_text(Writer& w, std::string_view key, std::string_view v) {
    w.key(key);
    w.string(v);
}

}  // namespace writing

using namespace writing;

void Codec<m::Licence>::write(Writer& w, const m::Licence& v) {
    w.begin_object();
    put(w, "name", v.name);
    put_text(w, "commercial", commercial_name(v.commercial));
    put(w, "url", v.url);
    put(w, "notice", v.notice);
    w.end_object();
}

// The order of the calls is the order of the keys in the text.
void Codec<m::ModelManifest>::write(Writer& w, const m::ModelManifest& v) {
    w.begin_object();
    put(w, "id", v.id);
    put(w, "name", v.name);
    put(w, "version", v.version);
    put_text(w, "role", role_name(v.role));
    put(w, "licence", v.licence);
    put(w, "source", v.source);
    put(w, "sha256", v.sha256);
    put(w, "sizeBytes", v.size_bytes);
    put(w, "provenance", v.provenance);
    // The input, output and thresholds objects are opened in place, so each needs its own
    // end_object before the next outer key.
    w.key("input");
    w.begin_object();
    put(w, "width", v.input.width);
    put(w, "height", v.input.height);
    put_text(w, "colour", v.input.colour == m::Colour::Rgb ? "rgb" : "bgr");
    put(w, "mean", v.input.mean);
    put(w, "std", v.input.std);
    put_text(w, "resize", v.input.resize == m::Resize::Stretch ? "stretch" : "letterbox");
    w.end_object();
    w.key("output");
    w.begin_object();
    // "kind" names the alternative, and the key after it depends on that: "dim" for an embedding,
    // "decoder" for a detector.
    if (const auto* e = std::get_if<m::Embedding>(&v.output)) {
        put_text(w, "kind", "embedding");
        put(w, "dim", e->dim);
    } else {
        put_text(w, "kind", "detector");
        put(w, "decoder", std::get<m::DetectorOutput>(v.output).decoder);
    }
    w.end_object();
    w.key("thresholds");
    w.begin_object();
    put(w, "matchCosine", v.thresholds.match_cosine);
    put(w, "score", v.thresholds.score);
    put(w, "nmsIou", v.thresholds.nms_iou);
    w.end_object();
    if (v.speed) put(w, "speed", *v.speed);
    w.end_object();
}

}  // namespace zorva::json
