// Judging a model file by its digest, then by the shape of its declared input and output.

#include "zorva/faces/known/suggest.h"

#include <fmt/format.h>

#include "../first_characters.h"
#include "zorva/base/unicode.h"
#include "zorva/faces/known/known.h"

namespace zorva::faces::suggest {
namespace {

using manifest::ModelManifest;
using onnx::Dim;

// The ONNX element type number for 32-bit floats.
constexpr std::uint32_t FLOAT = 1;
constexpr std::uint32_t UNFIXED_SIDE = 112;

// Models without a digest are passed over. The pointer leads into `models`, so it lives no longer
// than they do.
const ModelManifest* with_digest(std::span<const ModelManifest> models, std::string_view sha256) {
    for (const auto& m : models)
        if (m.sha256 && *m.sha256 == sha256) return &m;
    return nullptr;
}

// Null when the model leaves this dimension open instead of giving a number.
const std::uint64_t* fixed(const Dim& d) { return std::get_if<std::uint64_t>(&d); }

// A side of the input: 112 when not fixed, else a fixed value from 16 to 1024; 0 when refused.
std::uint32_t side(const Dim& d) {
    const auto* v = fixed(d);
    if (!v) return UNFIXED_SIDE;
    // Zero can mean "refused" because it lies outside the accepted range. A fixed 640 gives 640,
    // while 8 and 2048 both give 0. The range test also makes the narrowing cast lossless.
    return *v >= 16 && *v <= 1024 ? static_cast<std::uint32_t>(*v) : 0;
}

// Cuts at the last dot only: "my.face.onnx" gives "my.face", and ".onnx" gives an empty stem.
std::string_view stem(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    return dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
}

bool control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Expects sizes that suggest_with has already checked. Thresholds are not set, so they keep the
// manifest's defaults.
ModelManifest draft(std::string_view sha256, std::uint64_t size_bytes, std::string_view file_name, std::uint32_t width,
                    std::uint32_t height, std::uint32_t dim) {
    ModelManifest m;
    m.id = make_id(file_name, sha256);
    m.name = display_name(file_name);
    m.version = "1";
    m.role = manifest::Role::Embedder;
    m.licence = known::licence("Unknown", manifest::Commercial::Unknown, "",
                               "Kelvara Zorva does not know where this model came from or what its licence allows. "
                               "Use it only if its licence allows what you are doing, and do not redistribute it.");
    // A digest of any other length is left out of the manifest, though make_id still uses its
    // first characters.
    if (sha256.size() == 64) m.sha256 = std::string(sha256);
    // A size of 0 stands for "not known" and leaves the field absent.
    if (size_bytes != 0) m.size_bytes = size_bytes;
    m.provenance = "Unknown.";
    // Colour, scaling and resize are assumed, not read from the model. The notes suggest_with adds
    // to the Draft describe the colour and scaling, so change both together.
    m.input = {width, height, manifest::Colour::Rgb, {127.5f, 127.5f, 127.5f}, {127.5f, 127.5f, 127.5f},
               manifest::Resize::Stretch};
    m.output = manifest::Embedding{dim};
    return m;
}

}  // namespace

Proposal suggest_with(const onnx::OnnxInfo& info, std::string_view sha256, std::uint64_t size_bytes,
                      std::string_view file_name, std::span<const ModelManifest> catalog) {
    const auto builtins = known::all();
    return suggest_with(info, sha256, size_bytes, file_name, catalog, builtins);
}

Proposal suggest_with(const onnx::OnnxInfo& info, std::string_view sha256, std::uint64_t size_bytes,
                      std::string_view file_name, std::span<const ModelManifest> catalog,
                      std::span<const ModelManifest> builtins) {
    // The digest is tried before any shape test, so a known model is recognised even if its shape
    // would be refused below, as with a detector that has several outputs. Built-ins win over the
    // catalog.
    for (const auto models : {builtins, catalog})
        if (const auto* m = with_digest(models, sha256)) return Known{*m};

    if (info.inputs.size() != 1)
        return Unsupported{fmt::format("the model has {} inputs; face models here take one image input", info.inputs.size())};
    const auto& in = info.inputs[0];
    // Dimensions are batch, channels, height, width. A wrong rank becomes null or 0 here, so no
    // missing dimension is read and one condition below covers every refusal.
    const auto* channels = in.dims.size() == 4 ? fixed(in.dims[1]) : nullptr;
    const std::uint32_t height = in.dims.size() == 4 ? side(in.dims[2]) : 0;
    const std::uint32_t width = in.dims.size() == 4 ? side(in.dims[3]) : 0;
    if (in.elem_type != FLOAT || !channels || *channels != 3 || height == 0 || width == 0)
        return Unsupported{"its input is not a float image of shape [batch, 3, height, width]"};
    if (info.outputs.size() != 1)
        return Unsupported{"it has several outputs, like a face detector; only models that give one vector per face are supported for now"};
    const auto& out = info.outputs[0];
    if (out.elem_type != FLOAT || out.dims.size() != 2)
        return Unsupported{"its output is not one vector per face (shape [batch, dimension])"};
    const auto* dim = fixed(out.dims[1]);
    // An open size is refused here, unlike an open input side, because the vector length goes into
    // the manifest and has no default to fall back on.
    if (!dim || *dim < 8 || *dim > 4096) return Unsupported{"its output size is not a fixed number between 8 and 4096"};

    const auto d = static_cast<std::uint32_t>(*dim);
    return Draft{draft(sha256, size_bytes, file_name, width, height, d),
                 {fmt::format("Faces are aligned crops of {} \u00D7 {} pixels.", width, height),
                  "Pixels are RGB, normalised as (x \u2212 127.5) / 127.5: the usual ArcFace convention, which "
                  "InsightFace models use.",
                  fmt::format("Each face becomes a vector of {} numbers; two faces match when their cosine similarity "
                              "is high.",
                              d)}};
}

std::string display_name(std::string_view file_name) {
    std::string kept;
    // Control characters go before the cut to 60, so they use up none of the length. Trimming
    // comes after it, to remove a space the cut may leave at the end.
    for (const char32_t c : base::code_points(stem(file_name)))
        if (!control(c)) base::append_utf8(kept, c);
    kept = first_characters(kept, 60);
    const std::string_view name = base::trim_white(kept);
    if (name.empty()) return "Custom face model";
    return std::string(name) + " (your model)";
}

// "My Face.onnx" with a digest starting "abcdef12" gives "custom-my-face-abcdef12". An empty name
// part or digest is left out together with its dash.
std::string make_id(std::string_view file_name, std::string_view sha256) {
    std::string part;
    // Works by code point, so a letter outside ASCII becomes one dash and not one for each of its
    // bytes.
    for (const char32_t c : base::code_points(stem(file_name))) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) part.push_back(static_cast<char>(c));
        else if (c >= 'A' && c <= 'Z') part.push_back(static_cast<char>(c - 'A' + 'a'));
        else part.push_back('-');
    }
    const auto first = part.find_first_not_of('-');
    // Strips dashes at both ends: in "--ab-" the first kept index is 2 and the last 3, so the
    // length is 2. A name of dashes alone becomes empty.
    part = first == std::string::npos ? std::string() : part.substr(first, part.find_last_not_of('-') - first + 1);
    // Everything in `part` is ASCII by now, so cutting by bytes cannot split a character.
    if (part.size() > 40) part.resize(40);
    const std::string digest = first_characters(sha256, 8);
    std::string id = "custom";
    if (!part.empty()) id += "-" + part;
    if (!digest.empty()) id += "-" + digest;
    return id;
}

}  // namespace zorva::faces::suggest
