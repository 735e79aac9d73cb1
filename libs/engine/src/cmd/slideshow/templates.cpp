// The eight "slideshow.templates." commands over the session's template library.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/slideshow/slideshow.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/error.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/slideshow/template.h"

namespace zorva::engine::cmd::slideshow {

namespace {

using Json = nlohmann::json;
namespace st = ::zorva::slideshow::templates;

// These go into the error answers and have to match the ids in table.cpp, since the compiler does
// not compare the two.
constexpr std::string_view LIST = "slideshow.templates.list", APPLY = "slideshow.templates.apply",
                           SAVE = "slideshow.templates.save", UPDATE = "slideshow.templates.update",
                           RENAME = "slideshow.templates.rename", DELETE = "slideshow.templates.delete",
                           IMPORT = "slideshow.templates.import", EXPORT = "slideshow.templates.export";

// "id" or "path": a string, trimmed, not empty.
std::expected<std::string, EngineError> required(const Json& params, std::string_view key, std::string_view command) {
    if (const auto text = str_param(params, key)) {
        // `"  user:a "` gives `user:a`, while `"   "` trims to nothing and ends in the same error
        // as an absent key.
        if (const auto trimmed = base::trim_white(*text); !trimmed.empty()) return std::string(trimmed);
    }
    return std::unexpected(bad(command, key == "id" ? "missing `id` (a template id from slideshow.templates.list)"
                                                    : fmt::format("missing `{}`", key)));
}

// Unlike required(), this neither trims nor refuses an empty name, so judging the name is left to
// the template library. The result is a view, valid only while the text it refers to exists; the
// callers use it before they return.
std::expected<std::string_view, EngineError> name_param(const Json& params, std::string_view command) {
    if (const auto name = str_param(params, "name")) return *name;
    return std::unexpected(bad(command, "missing `name`"));
}

// A library answer as the command's result: the template's summary, or its message.
Outcome summary(std::string_view command, std::expected<st::Shared, EngineError> t) {
    // The library does not know which command asked, so its message is put under the command's
    // name here.
    if (!t) return std::unexpected(bad(command, base::ErrorCause::of(t.error())));
    return (*t)->info();
}

}  // namespace

Outcome tpl_list(Session& s, const Json&) {
    // One listing supplies both the templates and the problems, so the two parts of the answer
    // belong together.
    const auto listing = SlideTemplates{s}.list();
    Json templates = Json::array();
    for (const auto& t : listing->templates) templates.push_back(t->info());
    // The folder's native bytes need not be UTF-8, and the JSON library throws when it dumps an
    // invalid string, hence the conversion. With no templates folder set, `folder` is null.
    return Json{{"templates", std::move(templates)},
                {"previous", s.slide_look.has_value()},
                {"folder", s.slideshow_templates_dir ? Json(base::to_valid_utf8(s.slideshow_templates_dir->native()))
                                                     : Json(nullptr)},
                {"problems", listing->problems}};
}

Outcome tpl_apply(Session& s, const Json& params) {
    // Both parameters are passed as they are, absent ones included, so the choice between them and
    // the special id "previous" are the library's to resolve.
    auto t = SlideTemplates{s}.named(str_param(params, "id"), str_param(params, "name"));
    if (!t) return std::unexpected(bad(APPLY, base::ErrorCause::of(t.error())));
    auto warnings = SlideTemplates{s}.apply((*t)->look);
    if (!warnings) return std::unexpected(std::move(warnings.error()));
    // Read after the apply, so `settings` and `previous` in the answer describe the state it left
    // behind.
    const auto& prefs = s.library.prefs;
    return Json{{"applied", (*t)->id},
                {"name", (*t)->name},
                {"warnings", std::move(*warnings)},
                {"previous", s.slide_look.has_value()},
                {"settings",
                 {{"playback", prefs.slideshow_playback.to_json()},
                  {"layout", prefs.slide_layout.to_json()},
                  {"overlays", prefs.slide_overlays.to_json()},
                  {"titles", prefs.slide_titles.to_json()}}}};
}

Outcome tpl_save(Session& s, const Json& params) {
    auto name = name_param(params, SAVE);
    if (!name) return std::unexpected(std::move(name.error()));
    bool replace = false;
    // Null counts as absent and leaves `replace` false. Any other non-boolean, such as 1, is
    // refused with its value in the message; without that test get<bool>() would throw.
    if (const Json* r = param(params, "replace"); r && !r->is_null()) {
        if (!r->is_boolean())
            return std::unexpected(bad(SAVE, fmt::format("`replace` must be true or false, not {}",
                                                         zorva::json::dump_text_replacing(*r))));
        replace = r->get<bool>();
    }
    return summary(SAVE, SlideTemplates{s}.save(*name, replace));
}

Outcome tpl_update(Session& s, const Json& params) {
    auto id = required(params, "id", UPDATE);
    if (!id) return std::unexpected(std::move(id.error()));
    // Only the id is passed: the settings to store come from the session.
    return summary(UPDATE, SlideTemplates{s}.update(*id));
}

Outcome tpl_rename(Session& s, const Json& params) {
    // The id is tested first, so a call that lacks both parameters hears about the id.
    auto id = required(params, "id", RENAME);
    if (!id) return std::unexpected(std::move(id.error()));
    auto name = name_param(params, RENAME);
    if (!name) return std::unexpected(std::move(name.error()));
    return summary(RENAME, SlideTemplates{s}.rename(*id, *name));
}

Outcome tpl_delete(Session& s, const Json& params) {
    auto id = required(params, "id", DELETE);
    if (!id) return std::unexpected(std::move(id.error()));
    // remove() hands back the template it deleted, which is where the id and name of the answer
    // come from.
    auto deleted = SlideTemplates{s}.remove(*id);
    if (!deleted) return std::unexpected(bad(DELETE, base::ErrorCause::of(deleted.error())));
    return Json{{"deleted", (*deleted)->id}, {"name", (*deleted)->name}};
}

Outcome tpl_import(Session& s, const Json& params) {
    auto path = required(params, "path", IMPORT);
    if (!path) return std::unexpected(std::move(path.error()));
    auto imported = SlideTemplates{s}.import_from(*path);
    if (!imported) return std::unexpected(bad(IMPORT, base::ErrorCause::of(imported.error())));
    Json out = imported->saved->info();
    out["renamed"] = imported->renamed;
    // Warnings don't undo the import: the template is already saved, and they only tell what its
    // look would lack in this session.
    out["warnings"] = slide_look_warnings(imported->saved->look, s);
    return out;
}

// The id, the path, the template and the write target are settled in that order before anything is
// written, so a refused call leaves the target file alone.
Outcome tpl_export(Session& s, const Json& params) {
    auto id = required(params, "id", EXPORT);
    if (!id) return std::unexpected(std::move(id.error()));
    auto path = required(params, "path", EXPORT);
    if (!path) return std::unexpected(std::move(path.error()));
    auto t = SlideTemplates{s}.get(*id);
    if (!t) return std::unexpected(bad(EXPORT, base::ErrorCause::of(t.error())));
    // The sense is reversed from the other checks: a value here is the reason for refusal, and
    // empty means the write may go on.
    if (auto refused = WriteChecks{s}.check_write_target(*path)) return std::unexpected(bad(EXPORT, std::move(*refused)));
    // The document is built from the name, description and look; the id is not passed in.
    const std::string text = st::text_of(st::doc((*t)->name, (*t)->description, (*t)->look));
    if (auto written = export_::write_with(*path, text, false); !written)
        return std::unexpected(as_message(std::move(written.error())));
    return Json{{"id", (*t)->id}, {"name", (*t)->name}, {"path", *path}};
}

}  // namespace zorva::engine::cmd::slideshow
