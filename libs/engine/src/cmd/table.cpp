/*
 * Indexes the engine's command specs by id; entries point into the given span, so its storage must
 * outlive the table.
 */
#include "zorva/engine/cmd/table.h"

namespace zorva::engine::cmd {

Table::Table(std::span<const CommandSpec> engine) {
    entries_.reserve(engine.size() + 256);
    // The first spec with an id wins.
    for (const auto& spec : engine) entries_.try_emplace(spec.id, Entry{&spec, nullptr});
}

const Table::Entry* Table::find(std::string_view id) const {
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace zorva::engine::cmd
