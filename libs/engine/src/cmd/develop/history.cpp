// Named versions, moves through the develop history, and slider drags.

#include <fmt/format.h>

#include "handlers.h"
#include "zorva/base/trim.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::engine::cmd::develop {
namespace {

namespace ops = catalog::ops;
using catalog::model::Photo;
using catalog::model::Version;

// The active photo's record, or "no active photo" under the command's id.
std::expected<const Photo*, EngineError> active_record(const Session& session, std::string_view command) {
    const auto id = active_photo(session, command);
    if (!id) return std::unexpected(id.error());
    return session.library.catalog.find_photo(*id);
}

// The position "index" names in the photo's version list.
std::expected<std::size_t, EngineError> version_index(const Photo& photo, const nlohmann::json& params,
                                                      std::string_view command) {
    const auto index = index_req(params, "index", command);
    if (!index) return std::unexpected(index.error());
    if (*index >= photo.versions.size()) return std::unexpected(bad(command, "no such version"));
    return static_cast<std::size_t>(*index);
}

Outcome commit_versions(Session& session, const Photo& photo, std::vector<Version> versions,
                        std::string_view label) {
    return stored(session.commit(label, catalog::Op(ops::SetVersions{photo.id, std::move(versions)})));
}

// A version command that changes one entry of a copy of the list.
template <class Change>
Outcome change_version(Session& session, const nlohmann::json& params, std::string_view command,
                       std::string_view label, Change change) {
    const auto photo = active_record(session, command);
    if (!photo) return std::unexpected(photo.error());
    const auto index = version_index(**photo, params, command);
    if (!index) return std::unexpected(index.error());
    auto versions = (*photo)->versions;
    change(versions, *index);
    return commit_versions(session, **photo, std::move(versions), label);
}

}  // namespace

Outcome version_create(Session& session, const nlohmann::json& params) {
    const auto photo = active_record(session, "version.create");
    if (!photo) return std::unexpected(photo.error());
    auto versions = (*photo)->versions;
    const auto given = str_param(params, "name");
    auto name = given ? std::string(*given) : fmt::format("Version {}", versions.size() + 1);
    versions.push_back(Version{std::move(name), session.now(), (*photo)->develop, false});
    return commit_versions(session, **photo, std::move(versions), "Create Version");
}

Outcome version_restore(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "version.restore";
    const auto photo = active_record(session, ID);
    if (!photo) return std::unexpected(photo.error());
    const auto index = version_index(**photo, params, ID);
    if (!index) return std::unexpected(index.error());
    const auto& version = (*photo)->versions[*index];
    const auto label = fmt::format("Restore {}", version.name);
    return stored(DevelopEdits{session}.set_develop((*photo)->id, *version.settings, label));
}

Outcome version_delete(Session& session, const nlohmann::json& params) {
    return change_version(session, params, "version.delete", "Delete Version",
                          [](std::vector<Version>& versions, std::size_t i) {
                              versions.erase(versions.begin() + static_cast<std::ptrdiff_t>(i));
                          });
}

Outcome version_rename(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "version.rename";
    const auto given = str_param(params, "name");
    const auto name = given ? base::trim(*given) : std::string_view{};
    if (name.empty()) return std::unexpected(bad(ID, "missing name"));
    return change_version(session, params, ID, "Rename Version",
                          [&](std::vector<Version>& versions, std::size_t i) { versions[i].name = name; });
}

Outcome version_update(Session& session, const nlohmann::json& params) {
    const auto photo = active_record(session, "version.update");
    if (!photo) return std::unexpected(photo.error());
    const auto settings = (*photo)->develop;
    return change_version(session, params, "version.update", "Update Version",
                          [&](std::vector<Version>& versions, std::size_t i) { versions[i].settings = settings; });
}

Outcome history_clear(Session& session, const nlohmann::json&) {
    const auto photo = active_record(session, "history.clear");
    if (!photo) return std::unexpected(photo.error());
    const auto id = (*photo)->id;
    ops::Batch batch;
    batch.ops.push_back(ops::SetHistory{id, {{"Cleared History", (*photo)->develop}}});
    batch.ops.push_back(ops::SetHistoryCursor{id, std::nullopt});
    return stored(session.commit("Clear History", catalog::Op(std::move(batch))));
}

Outcome go_to_history_step(Session& session, std::string_view command, PhotoId id, std::uint64_t index) {
    const auto* photo = session.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(bad(command, "no photo"));
    if (index >= photo->history.size()) return std::unexpected(bad(command, "no such step"));
    const auto& step = photo->history[index];
    const auto label = fmt::format("History: {}", step.label);
    const bool last = index + 1 == photo->history.size();
    ops::Batch batch;
    batch.ops.push_back(ops::SetDevelop{id, step.settings, label, session.now()});
    batch.ops.push_back(ops::SetHistoryCursor{id, last ? std::nullopt : std::optional(index)});
    return stored(session.commit(label, catalog::Op(std::move(batch))));
}

Outcome history_restore(Session& session, const nlohmann::json& params) {
    constexpr std::string_view ID = "history.restore";
    const auto id = active_photo(session, ID);
    if (!id) return std::unexpected(id.error());
    const auto index = index_req(params, "index", ID);
    if (!index) return std::unexpected(index.error());
    return go_to_history_step(session, ID, *id, *index);
}

Outcome history_previous(Session& session, const nlohmann::json&) {
    constexpr std::string_view ID = "history.previous";
    const auto photo = active_record(session, ID);
    if (!photo) return std::unexpected(photo.error());
    const auto step = (*photo)->history_index();
    if (!step || *step == 0) return std::unexpected(bad(ID, "at the first History step"));
    return go_to_history_step(session, ID, (*photo)->id, *step - 1);
}

Outcome history_next(Session& session, const nlohmann::json&) {
    constexpr std::string_view ID = "history.next";
    const auto photo = active_record(session, ID);
    if (!photo) return std::unexpected(photo.error());
    const auto step = (*photo)->history_index();
    if (!step || *step + 1 >= (*photo)->history.size()) {
        return std::unexpected(bad(ID, "at the latest History step"));
    }
    return go_to_history_step(session, ID, (*photo)->id, *step + 1);
}

Outcome begin_interaction(Session& session, const nlohmann::json& params) {
    return stored(DevelopEdits{session}.begin_interaction(str_param(params, "label").value_or("Edit")));
}

Outcome end_interaction(Session& session, const nlohmann::json&) { return stored(DevelopEdits{session}.end_interaction()); }

Outcome cancel_interaction(Session& session, const nlohmann::json&) { return stored(DevelopEdits{session}.cancel_interaction()); }

}  // namespace zorva::engine::cmd::develop
