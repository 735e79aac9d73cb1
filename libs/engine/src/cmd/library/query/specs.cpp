// The query group: read-only commands (only "app.gpu" and "app.memoryBudget" change a
// process setting, when asked), none recorded in the journal, none with a shortcut or menu.

#include "handlers.h"
#include "zorva/engine/cmd/library/groups.h"

namespace zorva::engine::cmd::query {

// Ties each command id to its handler. A handler declared in handlers.h cannot be reached through
// this table until it has an entry here.
std::vector<CommandSpec> specs() {
    // Fills in what the whole group shares, so an entry states only what differs. Keys stand
    // before the enabled test here but last in CommandSpec, because most entries need no test of
    // their own; history.list alone passes one, has_active in place of always.
    const auto entry = [](std::string_view id, std::string_view label, std::string_view params, RunHandler run,
                          Keys keys = {}, EnabledTest enabled = always) {
        // The fields are filled by position. The two false values are neighbours of the same type,
        // so a mix-up between them would still compile.
        return CommandSpec{std::nullopt, id, label, {}, params, enabled, run, false, false, keys};
    };
    // Several ids are written again in the handlers, as the command name in their errors:
    // catalog.query, photo.inspect, photo.allMetadata, develop.get, history.list and
    // app.memoryBudget. Renaming one here needs the same change there. The params text describes
    // the reply as well, so it has to follow the handler: app.gpu names the same five keys that
    // gpu_rendering returns. The last string names the parameters, separated by spaces, as in the
    // four that query_photos reads.
    return {
        entry("catalog.query", "Query Photos",
              "{filter?: Filter, sort?: Sort, offset?, limit?} \u2014 omit filter to list the current view",
              query_photos, "filter limit offset sort"),
        entry("catalog.stats", "Catalog Statistics", "{}", catalog_stats),
        entry("library.state", "Library State", "{}", library_state),
        entry("photo.allMetadata", "All Metadata",
              "{id?} \u2192 {exif: [{group, tag, name, value}], xmp: [{name, value}]} \u2014 every EXIF / TIFF / GPS "
              "tag of the file and its XMP properties",
              all_metadata, "id"),
        entry("albums.list", "List Albums", "{}", list_albums),
        entry("photo.inspect", "Inspect Photo", "{id?}", inspect_photo, "id"),
        entry("develop.get", "Get Develop Settings",
              "{id?} \u2192 the photo's develop settings; `process` is the rendering process they are interpreted by "
              "(see develop.updateProcess)",
              develop_get, "id"),
        entry("develop.controls", "List Develop Controls",
              "{section?} \u2014 every slider with range, default and current value", develop_controls,
              "id section"),  // "id" is passed over: the active photo's
        entry("presets.list", "List Presets", "{}", list_presets),
        entry("profiles.list", "List Profiles",
              "{} \u2014 every profile (built-in, then imported LUTs marked `imported`) with its group and favourite "
              "flag",
              list_profiles),
        entry("profiles.menu", "Profile Menu", "{} \u2014 favourites, recent (newest first) and groups", profile_menu),
        entry("history.list", "List History",
              "{id?} \u2014 returns {history: labels oldest first, cursor: index of the step the settings are at "
              "(later steps can be returned to), versions}",
              list_history, "id", has_active),
        entry("app.gpu", "GPU Rendering",
              "{enabled?: bool} \u2014 allow/forbid GPU rendering (CPU fallback; ZORVA_GPU=0 forbids it for the "
              "process); returns {enabled, available, adapter, reason (why the GPU is off), lastFallback (latest "
              "render redone on the CPU, and why)}",
              gpu_rendering, "enabled"),
        entry("library.memory", "Memory Usage",
              "{} \u2014 bytes held by each cache (decoded sources, rendered previews, GPU buffers; heap when "
              "instrumented)",
              memory_usage),
        entry("app.memoryBudget", "Memory Budget",
              "{mb?: number} \u2014 set the memory budget shared by the caches (default: a quarter of RAM, at most "
              "1536 MB); returns the report",
              memory_budget, "mb"),
        entry("journal.list", "Command Journal", "{limit?}", list_journal, "limit"),
    };
}

}  // namespace zorva::engine::cmd::query
