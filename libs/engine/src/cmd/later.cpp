/*
 * Supplies command specs for two groups of face commands, built from plain lists of ids. A spec
 * gets its id as its label too, and its other fields keep their defaults.
 */
#include "later.h"

namespace zorva::engine::cmd::later {
namespace {

constexpr std::string_view FACE_MODELS[] = {
    "faces.models.list", "faces.models.inspect", "faces.models.install", "faces.models.download",
    "faces.models.downloads", "faces.models.downloadCancel", "faces.models.test", "faces.models.remove",
    "faces.models.select", "faces.enable",
};
constexpr std::string_view FACE_RECOGNIZE[] = {
    "faces.index", "faces.suggest", "faces.pump", "faces.evaluate", "faces.unnamed", "faces.nameFaces",
    "faces.person", "faces.setName", "faces.renamePerson",
};
// Keeps the order of the list. The ids are string literals that last as long as the program, so
// views of them stay valid.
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

std::vector<CommandSpec> face_models() { return ids_only(FACE_MODELS); }
std::vector<CommandSpec> face_recognize() { return ids_only(FACE_RECOGNIZE); }

}  // namespace zorva::engine::cmd::later
