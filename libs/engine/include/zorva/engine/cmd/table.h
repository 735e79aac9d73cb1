#pragma once
// The commands a session runs by id, in one table: the engine's, and the records a front end
// registers into it, its own commands and its part in some of the engine's (parameters it asks
// for first, the follow-up it shows). One look-up finds every record of an id.

#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd {

class Table {
public:
    // The records of one id.
    struct Entry {
        const CommandSpec* engine = nullptr;  // none: a front end's own command
        const void* front = nullptr;          // the front end's record, a Command of its handlers
    };

    explicit Table(std::span<const CommandSpec> engine);

    const Entry* find(std::string_view id) const;

    // A front end's records, of one kind of handlers per table. Registering a record again
    // changes nothing; the ids a record of another front end, or another record, holds already
    // are answered and keep theirs.
    template <class Handlers>
    std::vector<std::string_view> add(std::span<const Command<Handlers>> records);

    // The front end's record of the entry when it is of these handlers.
    template <class Handlers>
    const Command<Handlers>* front(const Entry& entry) const {
        if (!entry.front || front_kind_ != kind<Handlers>()) return nullptr;
        return static_cast<const Command<Handlers>*>(entry.front);
    }

private:
    // One address per kind of handlers, the same in every unit.
    template <class Handlers>
    static const void* kind() {
        static constexpr char tag = 0;
        return &tag;
    }

    std::unordered_map<std::string_view, Entry> entries_;
    const void* front_kind_ = nullptr;
};

template <class Handlers>
std::vector<std::string_view> Table::add(std::span<const Command<Handlers>> records) {
    std::vector<std::string_view> refused;
    if (front_kind_ && front_kind_ != kind<Handlers>()) {
        for (const auto& record : records) refused.push_back(record.id);
        return refused;
    }
    front_kind_ = kind<Handlers>();
    for (const auto& record : records) {
        auto& entry = entries_[record.id];
        if (entry.front && entry.front != &record)
            refused.push_back(record.id);
        else
            entry.front = &record;
    }
    return refused;
}

}  // namespace zorva::engine::cmd
