// Export options written back as their parameter object, and parameter objects filtered to
// the keys export knows.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/engine/export/json_codecs.h"
#include "zorva/engine/export/options.h"
#include "zorva/json/write.h"
#include "zorva/pipeline/output_json.h"

namespace zorva::engine::export_ {
namespace {

// Serves the enums that have a json::Codec. The two plain overloads below take precedence for
// their own types, whose names come from the codec libraries.
template <class E>
std::string name_of(E value) {
    return std::string(json::Codec<E>::name_of(value));
}
std::string name_of(JxlEffort value) { return std::string(codecs::jxl_encode::effort_name(value)); }
std::string name_of(TiffCompression value) { return std::string(codecs::encode::tiff_compression_name(value)); }

bool known(std::string_view key) {
    return std::ranges::find(OPTION_KEYS, key) != OPTION_KEYS.end() ||
           std::ranges::find(REQUEST_KEYS, key) != REQUEST_KEYS.end();
}

// Removes the object's entries whose key is not kept.
template <class Keep>
void keep_keys(nlohmann::json& object, Keep keep) {
    // erase returns the entry after the removed one, so the iterator is advanced by hand only when
    // an entry stays.
    for (auto it = object.begin(); it != object.end();) {
        if (keep(it.key())) {
            ++it;
        } else {
            it = object.erase(it);
        }
    }
}

}  // namespace

void FiniteSize::write(json::Writer& w, float v) { json::Codec<float>::write(w, v); }

// Reads as a plain float does, then turns down infinity and NaN, which would otherwise pass into
// size arithmetic.
json::Result<void> FiniteSize::read(json::Source& s, float& out) {
    if (auto r = json::Codec<float>::read(s, out); !r) return r;
    if (!std::isfinite(out)) return json::fail("value is out of range");
    return {};
}

// No rule gives an empty object, so merging the result into other parameters changes nothing.
// dontEnlarge is repeated beside "resize" because the reader gives the top-level key the last
// word.
nlohmann::json ExportOptions::resize_json(const std::optional<Resize>& rule) {
    auto out = nlohmann::json::object();
    if (!rule) return out;
    out["resize"] = json::to_value(*rule);
    out["dontEnlarge"] = rule->dont_enlarge;
    return out;
}

// Writes the keys that from_json reads, so the result can be read back into options.
nlohmann::json ExportOptions::to_json() const {
    nlohmann::json out = {
        {"format", name_of(format)},
        {"quality", quality},
        {"ppi", ppi},
        {"sharpen", name_of(sharpen)},
        {"sharpenAmount", name_of(sharpen_amount)},
        {"naming", naming},
        {"startNumber", start_number},
        {"destinationMode", name_of(destination_mode)},
        {"subfolder", subfolder},
        {"conflict", name_of(conflict)},
        {"tiffCompression", name_of(tiff_compression)},
        {"dngCompression", name_of(dng_compression)},
        {"metadata", name_of(metadata)},
        {"removeLocation", remove_location},
        {"colorSpace", name_of(color_space)},
        {"hdr", hdr},
        {"jxlLossless", jxl_lossless},
        {"jxlEffort", name_of(jxl_effort)},
        {"jxlProgressive", jxl_progressive},
        {"addToPhotos", add_to_photos},
        {"photosAlbum", photos_album},
        {"hdrTransfer", name_of(hdr_transfer)},
    };
    // Unset optional fields are left out, and a reader then keeps its defaults for them.
    if (limit_kb) out["limitKb"] = *limit_kb;
    if (bit_depth) out["bitDepth"] = *bit_depth;
    if (watermark) out["watermark"] = json::to_value(*watermark);
    if (resize) {
        // update merges both keys of resize_json into the top level.
        out.update(resize_json(resize));
    } else {
        // A zero edge states "no resize" openly: has_size_param finds the key, while flat_rule
        // passes over its value.
        out["longEdge"] = 0;
    }
    return out;
}

// Works on a copy, and a value that is not an object comes back unchanged. Values are not checked,
// only keys.
nlohmann::json ExportOptions::known_keys_only(const nlohmann::json& params) {
    nlohmann::json out = params;
    if (!out.is_object()) return out;
    keep_keys(out, known);
    // A watermark object is filtered by its own key list; one given as a string has no keys and
    // passes whole.
    if (auto mark = out.find("watermark"); mark != out.end() && mark->is_object())
        keep_keys(*mark, [](std::string_view key) { return std::ranges::find(WATERMARK_KEYS, key) != WATERMARK_KEYS.end(); });
    return out;
}

}  // namespace zorva::engine::export_
