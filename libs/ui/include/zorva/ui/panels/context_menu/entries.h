#pragma once
// The photo context menu as data: the entries for a photo in the current state, what each
// one does, and the runner through which the actions reach the dispatcher, the menu bar and
// the engine (tests put a recording one in its place).

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/json/boxed.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::engine::export_ {
struct ListedPreset;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::grid::photo_menu {

// Where an entry's command goes.
enum class Route : std::uint8_t {
    Typed,       // ZorvaApp::run_typed
    Dispatcher,  // menus::run_ui_command, directly
    MenuBar,     // menubar::run_item (it asks before deleting when the settings say so)
};

// How a command's answer is shown.
enum class Reply : std::uint8_t {
    Ignored,
    Similar,   // "{n} similar photo{s} · …", and the photo grid
    Album,     // the skipped Local photos
    Exported,  // "Exported {n} photo{s}", unless it runs in the background
};

struct Command {
    Route route = Route::Typed;
    std::string id;
    zorva::json::Boxed params = zorva::json::Boxed::object();
    Reply reply = Reply::Ignored;
    bool operator==(const Command&) const = default;
};
struct ConfirmDeletePermanently {
    bool operator==(const ConfirmDeletePermanently&) const = default;
};
// Picks a folder, then "photo.moveToFolder" with it.
struct MoveToFolder {
    bool operator==(const MoveToFolder&) const = default;
};
using Action = std::variant<Command, ConfirmDeletePermanently, MoveToFolder>;

struct Entry {
    enum class Kind : std::uint8_t { Button, Separator, Submenu, LabelMenu };
    Kind kind = Kind::Button;
    std::string label;             // as shown: translated, or the user's own name
    std::vector<std::string> ids;  // registered on the entry
    bool enabled = true;
    std::optional<std::string> disabled_hint;
    std::optional<Action> action;
    std::vector<Entry> children;
    bool operator==(const Entry&) const = default;
};

class Runner;

// The entries for `photo` as the session, the catalog and the settings stand now, with
// the session's export presets or the ones given; `runner` says which commands may run.
std::vector<Entry> entries(const ViewScope& view, Runner& runner, catalog::model::PhotoId photo);
std::vector<Entry> entries(const ViewScope& view, Runner& runner, catalog::model::PhotoId photo,
                           std::span<const engine::export_::ListedPreset> export_presets);

// Runs the menu's commands; a failure is shown by the runner (the application's shows it as
// the error toast), never by the menu.
class Runner {
public:
    virtual ~Runner() = default;
    // Whether the command `id` may run now, as the menu bar tells it.
    virtual bool enabled(std::string_view id) = 0;
    virtual std::expected<nlohmann::json, std::string> run(Route route, std::string_view id,
                                                           const nlohmann::json& params) = 0;
    virtual void confirm_delete_permanently() = 0;
    // The folder picker: the chosen paths when it answered at once, none when it answers
    // later (the command then runs by itself) or no chooser is there.
    virtual std::optional<std::vector<std::string>> ask_folder(std::string_view title) = 0;
};

// The application's own runner; the application keeps one and points it at itself whenever it
// hands it out, as the application moves.
class AppRunner final : public Runner {
public:
    explicit AppRunner(ZorvaApp& app) : app_(&app) {}
    void point_at(ZorvaApp& app) { app_ = &app; }
    bool enabled(std::string_view id) override;
    std::expected<nlohmann::json, std::string> run(Route route, std::string_view id,
                                                   const nlohmann::json& params) override;
    void confirm_delete_permanently() override;
    std::optional<std::vector<std::string>> ask_folder(std::string_view title) override;

private:
    ZorvaApp* app_;
};

// Makes the photo the only selected one unless it is selected already.
void fix_selection(const ViewScope& view, Runner& runner, catalog::model::PhotoId photo);
// Carries out a chosen entry's action and shows its answer.
void perform(const ViewScope& view, Runner& runner, const Action& action);
// The whole menu through `runner`: the selection fix-up, the entries, the chosen action.
void show(const ViewScope& view, Runner& runner, kit::Ui& menu, catalog::model::PhotoId photo);

}  // namespace zorva::ui::panels::grid::photo_menu
