// The rename commands: the template-tag help, the preview of the new names and the rename of
// the files on disk. Planning and moving are the session's; these read the parameters and
// shape the results.

#include <limits>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/library/manage.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/files/rename/plan.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/file_moves.h"

namespace zorva::engine::cmd::manage {
namespace {

using Json = nlohmann::json;

constexpr std::string_view PHOTO_RENAME_PREVIEW = "photo.renamePreview";
constexpr std::string_view PHOTO_RENAME = "photo.rename";

}  // namespace

std::expected<RenameArgs, EngineError> rename_args(const Session& s, const Json& params, std::string_view command) {
    const auto name_template = str_param(params, "template");
    if (!name_template) return std::unexpected(bad(command, "missing `template`"));
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    std::uint64_t start = 1;
    if (const Json* given = param(params, "start"))
        if (const auto n = whole_number(*given)) start = *n;
    // No number of the run may wrap around: the planner would saturate and repeat it.
    if (!targets->empty() && targets->size() - 1 > std::numeric_limits<std::uint64_t>::max() - start)
        return std::unexpected(bad(command, "start out of range"));
    return RenameArgs{std::move(*targets), std::string(*name_template), start};
}

Outcome rename_tokens(Session&, const Json&) { return naming::token_help_json(); }

Outcome rename_preview(Session& s, const Json& params) {
    auto args = rename_args(s, params, PHOTO_RENAME_PREVIEW);
    if (!args) return std::unexpected(std::move(args.error()));
    const auto plans = FileMoves{s}.plan_rename(args->targets, args->name_template, args->start);
    return rename::plans_json(plans);
}

Outcome rename_photos(Session& s, const Json& params) {
    auto args = rename_args(s, params, PHOTO_RENAME);
    if (!args) return std::unexpected(std::move(args.error()));
    const auto plans = FileMoves{s}.plan_rename(args->targets, args->name_template, args->start);
    auto renamed = FileMoves{s}.apply_rename(*s.files, plans);
    if (!renamed) return std::unexpected(std::move(renamed.error()));
    return Json{{"plan", rename::plans_json(plans)}, {"renamed", *renamed}};
}

}  // namespace zorva::engine::cmd::manage
