#pragma once
// Assisted culling: photos that look like a reference photo ("library.findSimilar"), and
// focus, clipping and look-alike groups of a shoot stored on its photos ("photo.analyze").
// Both measure each photo's decoded source picture, never its developed rendering.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/pipeline/cull.h"

namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::cull {

using pipeline::cull::Signature;

inline constexpr float DEFAULT_SIMILARITY = 0.8f;
// Two neighbouring shots look alike when this close in time and in signature.
inline constexpr std::int64_t LOOK_ALIKE_SECONDS = 10;
inline constexpr float LOOK_ALIKE_SIMILARITY = 0.93f;

// "library.findSimilar", "photo.analyze".
std::vector<CommandSpec> specs();

// What the signature cache keeps a photo's signature under: its content hash, else
// "file:{path}:{size}", else "demo:{scene}". Develop settings play no part.
std::string signature_key(const catalog::model::Photo& photo);

// The photo's signature from the Session's cache, else measured on its decoded source and
// cached; none when the catalog has no such photo or its picture cannot be loaded. The
// pointer stays valid while the cache lives.
const Signature* photo_signature(Session& s, catalog::model::PhotoId id);

// One measured photo of "photo.analyze".
struct Shot {
    catalog::model::PhotoId id;
    std::optional<std::int64_t> time;  // seconds since 1970
    float sharpness = 0;
    float clipped = 0;
    Signature signature{};
};

// Where each shot of a sorted list fell.
struct Grouping {
    std::vector<std::optional<std::uint32_t>> group;  // by shot; numbered from 1
    std::vector<bool> best;                           // by shot
    std::uint32_t groups = 0;
};

// Capture time ascending, shots without one last, photo id among equal times.
void sort_shots(std::vector<Shot>& shots);

// Runs of neighbouring look-alike shots form groups; the sharpest of each (the earlier one
// on a tie) is its best.
Grouping group_shots(std::span<const Shot> sorted);

}  // namespace zorva::engine::cmd::cull
