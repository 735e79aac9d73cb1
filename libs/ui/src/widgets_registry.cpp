/*
 * Collects the names and places of the widgets drawn in a frame in the context's temporary store,
 * until take_registry empties it. Separately notes the pass in which Escape was taken.
 */
#include "zorva/ui/widgets.h"

namespace zorva::ui::widgets {
namespace {

// Taken by every widget of every frame: hashed once.
kit::Id registry_id() {
    static const kit::Id id = kit::Id::of("bn-registry");
    return id;
}
kit::Id escape_id() { return kit::Id::of("bn-escape-taken"); }

}  // namespace

// Creates the list on first use; a repeated name is added again.
void register_widget(kit::Context& ctx, std::string name, kit::Rect rect) {
    ctx.get_temp_mut_or<Registry>(registry_id(), {}).push_back({std::move(name), rect});
}

Registry take_registry(kit::Context& ctx) {
    Registry taken;
    if (Registry* r = ctx.get_temp<Registry>(registry_id())) taken = std::exchange(*r, {});
    return taken;
}

const RegistryEntry* find(const Registry& registry, std::string_view name) {
    // Searched from the back, so the last widget registered under a name wins.
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

void take_escape(kit::Context& ctx) { ctx.insert_temp<std::uint64_t>(escape_id(), ctx.pass()); }

// The mark lapses by itself with the next pass.
bool escape_taken(kit::Context& ctx) {
    const std::uint64_t* pass = ctx.get_temp<std::uint64_t>(escape_id());
    return pass != nullptr && *pass == ctx.pass();
}

}  // namespace zorva::ui::widgets
