#pragma once
// Renaming a person: what a new name would do to the library's faces, and the dialog's body
// that shows it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::theme {
struct Tokens;
}
namespace zorva::ui::state::dialogs {
struct RenamePerson;
}

namespace zorva::ui::panels::dialogs {

struct PersonPlan {
    std::uint64_t count = 0;             // faces whose stored name changes
    std::optional<std::string> message;  // English, translated where shown: why it can't be done
    bool merge = false;                  // the new name is another person's
    friend bool operator==(const PersonPlan&, const PersonPlan&) = default;
};

// Names compare trimmed and without case, so a change of case alone renames the faces spelt
// otherwise and merges nothing. Photos in Recently Deleted and browsed ones are not the library's.
PersonPlan person_rename_plan(const catalog::Catalog& catalog, std::string_view from, std::string_view to);
// The same over the open library, made again only when the library or a name changes: the
// plan walks every face, and the body and the buttons ask for it every frame.
PersonPlan person_plan(const DialogScope& scope, std::string_view from, std::string_view to);

// "Renames {n} face{s} across the library. The files are not changed."
std::string renames_faces_text(i18n::Locale language, std::uint64_t faces);
// "“{name}” is already a person. Combining them makes one person; Undo separates them again."
std::string already_a_person_text(i18n::Locale language, std::string_view name);

// The name field, what the name would do, and the merge question; true when Return asks for
// a rename the plan allows.
bool rename_person_body(const DialogScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::RenamePerson& d);

}  // namespace zorva::ui::panels::dialogs
