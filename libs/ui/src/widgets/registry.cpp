/*
 * Collects the names and rectangles of widgets in a list kept in the context, and hands the list
 * over when it is taken. Two lists change places at each take, so their storage is used again. Ids
 * derived from widget names and the mark that Escape has been used up are made here as well.
 */
#include "zorva/ui/widgets/widgets.h"

#include <algorithm>

namespace zorva::ui::widgets {
namespace {

// The list being filled and the one last taken, swapped at each take.
struct Registries {
    Registry filling, taken;
};

// Taken by every widget of every frame: hashed once.
kit::Id registry_id() {
    static const kit::Id id = kit::Id::of("bn-registry");
    return id;
}
kit::Id escape_id() { return kit::Id::of("bn-escape-taken"); }

Registry& filling(kit::Context& ctx) { return ctx.get_temp_mut_or<Registries>(registry_id(), {}).filling; }

}  // namespace

// Copies the range in use; `entries_` may be longer than `size_`, with spare entries behind it.
Registry::Registry(const Registry& other) : entries_(other.begin(), other.end()), size_(other.size_) {}

Registry& Registry::operator=(const Registry& other) {
    if (this != &other) {
        entries_.assign(other.begin(), other.end());
        size_ = other.size_;
    }
    return *this;
}

// The source ends with no entries and size 0, so its `size_` cannot point past its storage.
Registry::Registry(Registry&& other) noexcept
    : entries_(std::move(other.entries_)), size_(std::exchange(other.size_, 0)) {
    other.entries_.clear();
}

Registry& Registry::operator=(Registry&& other) noexcept {
    if (this != &other) {
        entries_ = std::move(other.entries_);
        size_ = std::exchange(other.size_, 0);
        other.entries_.clear();
    }
    return *this;
}

bool Registry::operator==(const Registry& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

void Registry::push_back(RegistryEntry entry) {
    // A spare entry is overwritten before the vector grows.
    if (size_ < entries_.size()) {
        entries_[size_] = std::move(entry);
    } else {
        entries_.push_back(std::move(entry));
    }
    ++size_;
}

void Registry::add(std::string_view prefix, std::string_view key, kit::Rect rect) {
    if (size_ == entries_.size()) entries_.emplace_back();
    RegistryEntry& entry = entries_[size_++];
    // Assigning into the existing string reuses its capacity, where the other path takes a string
    // already built.
    entry.name.assign(prefix);
    entry.name += key;
    entry.rect = rect;
}

void register_widget(kit::Context& ctx, std::string name, kit::Rect rect) {
    filling(ctx).push_back({std::move(name), rect});
}

void register_widget(kit::Context& ctx, std::string_view prefix, std::string_view key, kit::Rect rect) {
    filling(ctx).add(prefix, key, rect);
}

// The reference points into the context's storage. Its contents last until the next take, which
// makes this list the one being filled and clears it.
const Registry& take_registry(kit::Context& ctx) {
    Registries& r = ctx.get_temp_mut_or<Registries>(registry_id(), {});
    std::swap(r.filling, r.taken);
    r.filling.clear();
    return r.taken;
}

const RegistryEntry* find(const Registry& registry, std::string_view name) {
    // Searching from the back lets the latest entry win when a name was registered twice.
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

kit::Id named_id(const kit::Ui& ui, std::string_view name) { return ui.id().with("named").with(name); }

kit::Id named_id(const kit::Ui& ui, std::string_view prefix, std::string_view key) {
    return ui.id().with("named").with(prefix).with(key);
}

// Stores the pass number instead of a flag, so the mark lapses without being cleared: set in pass
// 7, it no longer counts in pass 8.
void take_escape(kit::Context& ctx) { ctx.insert_temp<std::uint64_t>(escape_id(), ctx.pass()); }

bool escape_taken(kit::Context& ctx) {
    const std::uint64_t* pass = ctx.get_temp<std::uint64_t>(escape_id());
    return pass != nullptr && *pass == ctx.pass();
}

}  // namespace zorva::ui::widgets
