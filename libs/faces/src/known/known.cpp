// The built-in face models as data, and the rules that turn a pin into a download.

#include "zorva/faces/known/known.h"

#include <algorithm>
#include <array>

namespace zorva::faces::known {
namespace {

using manifest::Commercial;
using manifest::ModelManifest;

// Nobody has fetched these files for this build yet: their addresses and digests stay
// empty until someone with the real files pins them, so no built-in model is downloadable.
constexpr std::array<Pin, 3> PINS{{
    {"yunet-2023mar", "face_detection_yunet_2023mar.onnx", "", ""},
    {"sface-2021dec", "face_recognition_sface_2021dec.onnx", "", ""},
    {"auraface-v1", "glintr100.onnx", "", ""},
}};

// The pointer leads into the caller's table and is valid as long as that table is. Null means no
// pin has the id.
const Pin* find(std::span<const Pin> pins, std::string_view id) {
    const auto it = std::ranges::find(pins, id, &Pin::id);
    return it == pins.end() ? nullptr : &*it;
}

// An unknown id and a pin with an empty digest give the same answer, so an unpinned model simply
// has no digest.
std::optional<std::string> digest_of(std::span<const Pin> pins, std::string_view id) {
    const Pin* pin = find(pins, id);
    if (!pin || pin->sha256.empty()) return std::nullopt;
    return std::string(pin->sha256);
}

ModelManifest detector() {
    ModelManifest m;
    // Must equal the id in PINS: digests are joined to manifests by this text, and a mismatch
    // would leave the model without one.
    m.id = "yunet-2023mar";
    m.name = "YuNet (face detector)";
    m.version = "2023mar";
    m.role = manifest::Role::Detector;
    // The rights holder is not named until the file is pinned.
    m.licence = licence("MIT", Commercial::Yes, "", "Weights under the MIT licence. A separate opt-in download.");
    m.size_bytes = 232589;
    m.provenance =
        "Trained on WIDER FACE, whose terms are not settled by the weights' MIT licence. A detector: it finds faces, "
        "it does not identify anyone.";
    // In order: width, height, colour, mean, std, resize. A mean of 0 and a std of 1 leave pixel
    // values as they are.
    m.input = {640, 640, manifest::Colour::Bgr, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, manifest::Resize::Letterbox};
    m.output = manifest::DetectorOutput{"yunet-v2"};
    m.thresholds.score = 0.6f;
    m.thresholds.nms_iou = 0.3f;
    return m;
}

ModelManifest first_recogniser() {
    ModelManifest m;
    m.id = "sface-2021dec";
    m.name = "SFace (face recogniser)";
    m.version = "2021dec";
    m.role = manifest::Role::Embedder;
    m.licence = licence("Apache-2.0 (as labelled by OpenCV Zoo)", Commercial::Unknown, "",
                        "Labelled Apache-2.0, but what it was trained on is not documented, and two questions about "
                        "commercial use (opencv_zoo issues 313 and 318) are unanswered. Fine to try for yourself; do "
                        "not redistribute.");
    m.size_bytes = 38696353;
    m.provenance = "Undocumented. The original SFace repository mentions CASIA-WebFace, VGGFace2 and MS1MV2.";
    m.input = {112, 112, manifest::Colour::Rgb, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, manifest::Resize::Stretch};
    m.output = manifest::Embedding{128};
    // The threshold belongs to this model. The other recogniser uses 0.4, because cosine scores of
    // different networks are not on a common scale.
    m.thresholds.match_cosine = 0.55f;
    m.speed = 6.9f;
    return m;
}

ModelManifest second_recogniser() {
    ModelManifest m;
    m.id = "auraface-v1";
    m.name = "AuraFace v1 (face recogniser)";
    m.version = "1";
    m.role = manifest::Role::Embedder;
    m.licence = licence("Apache-2.0", Commercial::Yes, "",
                        "Apache-2.0. Its training data is described only as a commercial dataset, with no dataset "
                        "named and no consent statement, and it covers some ethnicities less well. About 261 MB, and "
                        "slow on a CPU.");
    m.size_bytes = 260694151;
    m.provenance =
        "Undisclosed: \"a commercial dataset comprising face images from various sources\".";
    // With mean and std both 127.5, a pixel of 0 becomes -1 and one of 255 becomes 1.
    m.input = {112,        112, manifest::Colour::Rgb, {127.5f, 127.5f, 127.5f}, {127.5f, 127.5f, 127.5f},
               manifest::Resize::Stretch};
    // The vector length differs from the 128 of the other recogniser, so vectors of the two cannot
    // be compared.
    m.output = manifest::Embedding{512};
    m.thresholds.match_cosine = 0.4f;
    m.speed = 1.0f;
    return m;
}

}  // namespace

// The span views a constant table with static lifetime, so it can be kept.
std::span<const Pin> pins() { return PINS; }

// Also builds the licence of the drafts made for unknown model files, which is why every part is a
// parameter.
manifest::Licence licence(std::string_view name, Commercial commercial, std::string_view url, std::string_view notice) {
    manifest::Licence l;
    l.name = std::string(name);
    l.commercial = commercial;
    if (!url.empty()) l.url = std::string(url);  // an address not pinned yet stays absent
    l.notice = std::string(notice);
    return l;
}

std::vector<ModelManifest> all() { return all(pins()); }

// The list has the same three models whatever the pins are. A pin adds only a digest, and one with
// an unknown id changes nothing here.
std::vector<ModelManifest> all(std::span<const Pin> pins) {
    std::vector<ModelManifest> out{detector(), first_recogniser(), second_recogniser()};
    for (auto& m : out) m.sha256 = digest_of(pins, m.id);
    return out;
}

std::optional<Download> download(std::string_view id) { return download(id, pins()); }

// Needs both a pin and a manifest with this id: the pin gives the address and file name, the
// manifest the size, licence and digest.
std::optional<Download> download(std::string_view id, std::span<const Pin> pins) {
    const Pin* pin = find(pins, id);
    if (!pin) return std::nullopt;
    // The loop runs over a temporary list that it keeps alive, so moving strings out of `m` below
    // harms nothing.
    for (auto& m : all(pins)) {
        if (m.id != id) continue;
        // Only an explicit No blocks the download. Unknown passes, so a recogniser with that
        // licence state becomes available once it has a digest.
        if (m.licence.commercial == Commercial::No || !m.size_bytes || !m.sha256) return std::nullopt;
        return Download{std::move(m.id), std::string(pin->url), std::string(pin->file), std::move(*m.sha256),
                        *m.size_bytes};
    }
    return std::nullopt;
}

// The address without its file name and the slashes before it: "x/models/a.onnx" with file
// "a.onnx" gives "x/models". The result views `url`, so it must not outlive this object or a
// change to it.
std::string_view Download::base() const {
    std::string_view u = url;
    // The file name need not be the tail of the address, for example when a query follows it. The
    // whole address is returned then.
    if (!u.ends_with(file)) return url;
    u.remove_suffix(file.size());
    while (u.ends_with('/')) u.remove_suffix(1);
    return u;
}

// The qualified name is needed, since a plain `host` would find this member instead of the free
// function.
std::string_view Download::host() const { return known::host(url); }

// The text between the scheme and the next slash, with a port if there is one. Any other scheme
// gives an empty view, and the match is case-sensitive.
std::string_view host(std::string_view url) {
    constexpr std::string_view SCHEME = "https://";
    if (!url.starts_with(SCHEME)) return {};
    const std::string_view rest = url.substr(SCHEME.size());
    return rest.substr(0, rest.find('/'));
}

}  // namespace zorva::faces::known
