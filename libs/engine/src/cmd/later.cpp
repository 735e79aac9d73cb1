#include "later.h"

namespace zorva::engine::cmd::later {
namespace {

constexpr std::string_view DENOISE[] = {
    "denoise.models.list", "denoise.models.inspect", "denoise.models.install", "denoise.models.download",
    "denoise.models.downloads", "denoise.models.downloadCancel", "denoise.models.test", "denoise.models.remove",
    "denoise.models.select", "denoise.settings", "denoise.toggle", "denoise.queue", "denoise.cancel",
    "denoise.status", "denoise.pump", "denoise.clear",
};
constexpr std::string_view FACE_MODELS[] = {
    "faces.models.list", "faces.models.inspect", "faces.models.install", "faces.models.download",
    "faces.models.downloads", "faces.models.downloadCancel", "faces.models.test", "faces.models.remove",
    "faces.models.select", "faces.enable",
};
std::vector<CommandSpec> ids_only(std::span<const std::string_view> ids) {
    std::vector<CommandSpec> out;
    out.reserve(ids.size());
    for (const auto id : ids) {
        CommandSpec spec;
        spec.id = id;
        spec.label = id;
        out.push_back(spec);
    }
    return out;
}

}  // namespace

std::vector<CommandSpec> denoise() { return ids_only(DENOISE); }
std::vector<CommandSpec> face_models() { return ids_only(FACE_MODELS); }

}  // namespace zorva::engine::cmd::later
