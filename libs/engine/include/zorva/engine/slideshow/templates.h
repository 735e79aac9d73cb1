#pragma once
// The session's slideshow templates: its look, the list kept up to date with the templates
// folder (the settings folder's "slideshow-templates"), lookups by id and name, applying a
// look with the replaced one kept, and the user templates' files. Use it for one call,
// `SlideTemplates{session}.save(...)`; the kept list lives in the session. The template files
// and their records are zorva_slideshow's (zorva/slideshow/template.h).
//
// Messages are for the user, of their kinds (a template that is not there is not found, a
// name or id refused is invalid, the disk's refusals keep theirs); ids are "builtin:…",
// "user:{file stem}" or "previous".

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/engine/error.h"
#include "zorva/slideshow/template.h"

namespace zorva::engine {

class Session;

// The session's four slideshow records, copied.
::zorva::slideshow::templates::SlideLook slide_look(const Session& s);
// What a look will show wrongly in the session's library.
std::vector<std::string> slide_look_warnings(const ::zorva::slideshow::templates::SlideLook& look, const Session& s);

// A template saved from an imported file, and whether it took another name than the file's.
struct ImportedTemplate {
    ::zorva::slideshow::templates::Shared saved;
    bool renamed = false;
};

class SlideTemplates {
public:
    using Listing = ::zorva::slideshow::templates::Listing;
    using Shared = ::zorva::slideshow::templates::Shared;
    using SlideLook = ::zorva::slideshow::templates::SlideLook;

    explicit SlideTemplates(Session& session) : session_(session) {}

    // The list: rebuilt when the templates folder's stamp differs or after our own changes.
    std::shared_ptr<const Listing> list();
    std::expected<Shared, EngineError> get(std::string_view id);
    // By the id when it is not blank, else by the name.
    std::expected<Shared, EngineError> named(std::optional<std::string_view> id, std::optional<std::string_view> name);
    // A template with a file, which may be changed.
    std::expected<std::pair<Shared, std::filesystem::path>, EngineError> with_file(std::string_view id);
    // Whether a built-in bears that name, letter case ignored.
    static bool builtin_name(std::string_view name);
    // Whether "{stem}.json" is in the folder or a listed user template has that stem, letter
    // case ignored; `ignore` is a stem that doesn't count.
    bool stem_taken(const std::filesystem::path& folder, std::string_view stem, std::optional<std::string_view> ignore);
    // The look put in the session and saved; the replaced look is kept in `slide_look`. A
    // failed save puts the four records back. Nothing changes for an equal look.
    std::expected<std::vector<std::string>, EngineError> apply(const SlideLook& look);
    std::expected<Shared, EngineError> save(std::string_view name, bool replace);
    std::expected<Shared, EngineError> update(std::string_view id);
    std::expected<Shared, EngineError> rename(std::string_view id, std::string_view name);
    std::expected<Shared, EngineError> remove(std::string_view id);
    std::expected<ImportedTemplate, EngineError> import_from(const std::filesystem::path& path);

private:
    Session& session_;
};

}  // namespace zorva::engine
