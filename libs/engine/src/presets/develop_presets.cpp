#include <cstdint>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/presets/develop_presets.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"

namespace zorva::engine {

namespace {

using develop::presets::Preset;
using Json = nlohmann::json;

// Integers, signed or not, are one kind; floats another, so 1 and 1.0 differ, as the
// texts they were read from do. nlohmann's own == calls them equal.
bool same_by_kind(const Json& a, const Json& b) {
    using T = Json::value_t;
    const auto integer = [](const Json& v) { return v.is_number_integer(); };  // signed or unsigned
    if (integer(a) && integer(b)) {
        if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
        const Json& u = a.is_number_unsigned() ? a : b;
        const Json& s = a.is_number_unsigned() ? b : a;
        const auto signed_value = s.get<std::int64_t>();
        return signed_value >= 0 && static_cast<std::uint64_t>(signed_value) == u.get<std::uint64_t>();
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case T::object: {
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
                const auto other = b.find(it.key());
                if (other == b.end() || !same_by_kind(*it, *other)) return false;
            }
            return true;
        }
        case T::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same_by_kind(a[i], b[i])) return false;
            return true;
        }
        default: return a == b;
    }
}

using NameGroup = std::pair<std::string_view, std::string_view>;

struct NameGroupHash {
    std::size_t operator()(const NameGroup& key) const noexcept {
        const std::size_t name = std::hash<std::string_view>{}(key.first);
        const std::size_t group = std::hash<std::string_view>{}(key.second);
        return name ^ (group + 0x9e3779b97f4a7c15ULL + (name << 6) + (name >> 2));
    }
};

constexpr std::size_t NO_PRESET = ~std::size_t{0};

// The presets of a list, by id and by (name, group), as `add_presets` keeps them while it
// adds. The keys are views of the presets' own texts: the list has room for every preset
// of the call before the first is indexed, so none of them moves.
struct PresetIndex {
    // The tables' nodes come from one arena and go with it at once: tens of thousands of
    // small allocations and frees would otherwise cost more than the lookups.
    std::pmr::monotonic_buffer_resource arena;
    std::pmr::unordered_set<std::string_view> ids{&arena};
    // The last preset of each (name, group); `earlier[i]` the one before preset i.
    std::pmr::unordered_map<NameGroup, std::size_t, NameGroupHash> last_of{&arena};
    std::vector<std::size_t> earlier;
    // The next number to try after each fresh id's base: the numbers below it are all taken,
    // and ids are never given back during one call.
    std::pmr::unordered_map<std::pmr::string, std::uint64_t> next_number{&arena};

    PresetIndex(const std::vector<Preset>& list, std::size_t more) : arena((list.size() + more) * 96) {
        ids.reserve(list.size() + more);
        last_of.reserve(list.size() + more);
        earlier.reserve(list.size() + more);
        for (const Preset& p : list) add(p);
    }

    void add(const Preset& p) {
        ids.insert(p.id);
        auto [at, fresh] = last_of.try_emplace(NameGroup{p.name, p.group}, earlier.size());
        earlier.push_back(fresh ? NO_PRESET : at->second);
        at->second = earlier.size() - 1;
    }

    bool has_equal(const std::vector<Preset>& list, const Preset& p) const {
        const auto it = last_of.find(NameGroup{p.name, p.group});
        if (it == last_of.end()) return false;
        for (std::size_t i = it->second; i != NO_PRESET; i = earlier[i])
            if (same_by_kind(list[i].settings, p.settings)) return true;
        return false;
    }

    std::string id_for(const Preset& p) {
        const bool keep = !base::trim_white(p.id).empty() && !p.id.starts_with("bn.") && !ids.contains(p.id);
        if (keep) return p.id;
        std::string base = "user." + develop::presets::slug(p.group + "-" + p.name);
        if (!ids.contains(base)) return base;
        auto& n = next_number.try_emplace(std::pmr::string(base, &arena), 2).first->second;
        for (;; ++n) {
            std::string candidate = base + "-" + std::to_string(n);
            if (!ids.contains(candidate)) return candidate;
        }
    }
};

}  // namespace

std::vector<std::string> DevelopPresets::add_presets(std::vector<Preset> incoming) {
    auto& list = session_.library.presets.presets;
    list.reserve(list.size() + incoming.size());
    PresetIndex index(list, incoming.size());
    std::vector<std::string> added;
    for (Preset& p : incoming) {
        if (index.has_equal(list, p)) continue;
        p.id = index.id_for(p);
        p.builtin = false;
        session_.library.presets.generation = presets::take_preset_generation();
        added.push_back(p.id);
        list.push_back(std::move(p));
        index.add(list.back());
    }
    return added;
}

void DevelopPresets::note_profile_used(std::string_view id) {
    std::erase(session_.library.profile_recents, id);
    session_.library.profile_recents.insert(session_.library.profile_recents.begin(), std::string(id));
    if (session_.library.profile_recents.size() > library::PROFILE_RECENT_LIMIT)
        session_.library.profile_recents.resize(library::PROFILE_RECENT_LIMIT);
}

}  // namespace zorva::engine
