// Running a command: the one door through which every command passes, and the work that
// follows the outermost command of each user action.

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/guard.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecars.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine {
namespace {

// Parameters naming photos explicitly: a non-null "ids" or "id".
bool names_photos(const nlohmann::json& params) {
    if (!params.is_object()) return false;
    for (const char* key : {"ids", "id"}) {
        const auto it = params.find(key);
        if (it != params.end() && !it->is_null()) return true;
    }
    return false;
}

// Commands that change only the catalog and the view, met at every key and click of a culling
// run: they go on while sidecars are being written, and their own writes queue behind.
bool keeps_to_the_catalog(std::string_view id) {
    static constexpr std::string_view PREFIXES[] = {
        "library.select", "library.next", "library.previous", "library.up", "library.down", "library.source",
        "library.filter", "library.clearFilter", "library.sort", "library.groups", "photo.rate",
        "photo.increaseRating", "photo.decreaseRating", "photo.flag", "photo.cycleFlag", "photo.increaseFlag",
        "photo.decreaseFlag", "photo.pick", "photo.reject", "photo.unflag", "photo.label", "develop.", "crop.",
    };
    return std::any_of(std::begin(PREFIXES), std::end(PREFIXES), [&](std::string_view p) { return id.starts_with(p); });
}

}  // namespace

cmd::Outcome Session::execute(std::string_view id, nlohmann::json params) {
    const auto* entry = command_table.find(id);
    if (!entry || !entry->engine) return std::unexpected(EngineError::UnknownCommand{std::string(id)});
    return execute(*entry->engine, std::move(params));
}

cmd::Outcome Session::execute_from(std::span<const cmd::CommandSpec> table, std::string_view id,
                                   nlohmann::json params) {
    const auto spec = std::find_if(table.begin(), table.end(), [&](const cmd::CommandSpec& s) { return s.id == id; });
    if (spec == table.end()) return std::unexpected(EngineError::UnknownCommand{std::string(id)});
    return execute(*spec, std::move(params));
}

cmd::Outcome Session::execute(const cmd::CommandSpec& spec, nlohmann::json params) {
    const std::string_view id = spec.id;
    if (!(spec.by_ids && names_photos(params))) {
        if (auto enabled = spec.check(*this); !enabled) {
            if (!spec.run) return std::unexpected(EngineError::NotImplemented{std::string(id)});
            return std::unexpected(EngineError::Unavailable{std::string(id), std::move(enabled.error().message)});
        }
    }
    // A key the command does not take would be passed over without a word: a caller that
    // misnamed a parameter must hear so, not see the command act on something else.
    if (auto keys = cmd::check_keys(spec.keys, id, params); !keys)
        return std::unexpected(EngineError::BadParams{std::string(id), std::move(keys.error().message)});
    if (params.is_null()) params = nlohmann::json::object();
    std::optional<nlohmann::json> journal_params;
    if (spec.record) journal_params = params;
    const auto run = spec.run;
    auto outcome = run_command(id, std::move(journal_params), [run, id, &params](Session& session) -> cmd::Outcome {
        // Without a handler only a skipped enabled test gets here.
        if (!run) return std::unexpected(EngineError::NotImplemented{std::string(id)});
        return run(session, params);
    });
    if (!outcome) {
        if (auto* bad = outcome.error().get_if<EngineError::BadParams>(); bad && bad->id.empty()) bad->id = id;
    }
    return outcome;
}

cmd::Outcome Session::run_command(std::string_view name, std::optional<nlohmann::json> journal_params, Work work) {
    const auto active_before = active();
    const auto generation = library.generation;
    if (depth_ == 0) {
        // The files any other command may touch hold what the earlier commands wrote.
        if (keeps_to_the_catalog(name))
            Sidecars{*this}.take();
        else
            Sidecars{*this}.settle();
        command_from_ = library.queued.size();
        stale_in_command_.clear();
        saved_in_command_ = false;
    }

    ++depth_;
    auto guarded = guard::guarded(fmt::format("`{}`", name), [&] { return work(*this); });
    --depth_;
    // A panic is a failure of the panic's kind: out of memory stays too large.
    cmd::Outcome outcome = guarded ? std::move(*guarded)
                                   : std::unexpected(EngineError(EngineError::Failed{guarded.error().message})
                                                         .because(std::move(guarded.error())));
    if (depth_ != 0) return outcome;

    // The photo the user left gets its automatic version, whatever the outcome; a photo of a
    // library the command closed is none of the open one's.
    if (library.generation == generation && active_before &&
        (!library.view.active || *library.view.active != *active_before ||
         !library.catalog.find_photo(*active_before))) {
        library.last_photo_left = active_before;
        DevelopEdits{*this}.auto_version(*active_before);
    }

    if (outcome && journal_params) {
        if (journal_.size() >= JOURNAL_LIMIT) {
            journal_.erase(journal_.begin(), journal_.begin() + static_cast<std::ptrdiff_t>(JOURNAL_TRIM));
        }
        journal_.push_back({std::string(name), std::move(*journal_params)});
    }

    // The skip-sidecar flag lives for one outermost command. The sidecars show the catalog
    // after the whole command, and only once a slider drag has ended.
    // A command that saved the library itself took its operations out of the queue: what they
    // touched was noted then.
    const bool skipped = std::exchange(skip_sidecar, false);
    const bool queued = library.queued.size() > command_from_;
    if (outcome && !skipped && library.prefs.auto_xmp && !library.interaction && library.generation == generation &&
        (queued || saved_in_command_)) {
        std::vector<PhotoId> ids = std::exchange(stale_in_command_, {});
        for (std::size_t i = command_from_; i < library.queued.size(); ++i) sidecar::op_photos(library.queued[i], ids);
        Sidecars{*this}.auto_write(ids);
    }

    // A command that changed the library answers only once its changes are on disk; when
    // they could not be written the user is told, and they stay queued for the next try.
    if (library.storage) {
        auto persisted = LibraryFiles{*this}.persist();
        if (!persisted && outcome && queued &&
            persisted.error().get_if<EngineError::NotSaved>())
            return std::unexpected(std::move(persisted.error()));
    }
    written_texts_.clear();

    return outcome;
}

}  // namespace zorva::engine
