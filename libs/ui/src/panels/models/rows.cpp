// One model of a settings tab: what it is, where it stands (in use, installed, on its way,
// failed, tested) and the actions that fit, the buttons flush right. The row keeps nothing:
// each frame it draws the model list's and the downloads list's latest word.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/faces/settings_tab.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/models/models.h"
#include "panels/json_fields.h"
#include "panels/models/parts.h"
#include "panels/models/twin.h"

namespace zorva::ui::panels {

namespace {

using nlohmann::json;
using json_fields::is_true;
using json_fields::member;
using models::count_of;
using models::is_text;
using models::text_of;
using models::Twin;

constexpr float SMALL = 11.5f;
constexpr float BAR_WIDTH = 260;

enum class Action : std::uint8_t { Remove, Use, TurnOff, Cancel, OpenPage, Download };

// One button of a row, built before drawing so that its width can be measured first. The action is
// what act carries out when the button is clicked.
struct Offered {
    Action action;
    std::string name;   // registered
    std::string shown;  // translated
    std::string hover;
};

// The ending follows the role: a detector's text stops at installing, which matches offered, where
// an installed detector gets no Use button.
std::string face_download_hover(const json& model, const std::string& host) {
    const json* size = member(model, "sizeBytes");
    return fmt::format("Shows the model's terms, then downloads {} from {} and installs it{}. Nothing else is sent.",
                       size ? faces::mb(*size) : std::string(), host,
                       text_of(model, "role") == "detector" ? "" : ", starts using it");
}

std::string denoise_download_hover(const json& model, const std::string& host) {
    const json* size = member(model, "sizeBytes");
    return fmt::format(fmt::runtime(i18n::tr(
                           "Shows the model's terms, then downloads {} from {}, installs it and starts using it. Nothing else is sent.")),
                       size ? denoise::mb(*size) : std::string(), host);
}

// The buttons, rightmost first.
std::vector<Offered> offered(const Twin& twin, const json& model, const std::string& state, const std::string& host) {
    // The id becomes part of each button's registered name, which keeps the same button of two
    // models apart.
    const std::string id = text_of(model, "id");
    const auto make = [&](Action a, std::string_view action, std::string_view english, std::string hover = {}) {
        return Offered{a, twin.name(action, id), std::string(i18n::tr(english)), std::move(hover)};
    };
    // The order of push_back is the order on screen from right to left. The row walks this list
    // backwards when it draws.
    std::vector<Offered> out;
    // Being installed outranks the download state: this branch returns before state is looked at,
    // so an old record cannot bring Cancel or Download back.
    if (is_true(member(model, "installed"))) {
        out.push_back(make(Action::Remove, "remove", "Remove"));
        const bool selected = is_true(member(model, "selected"));
        // A denoise model in use can be turned off. A face model in use, or a face detector, is
        // left with Remove alone, since there is no action here that selects no face model.
        if (twin.denoise)
            out.push_back(selected ? make(Action::TurnOff, "off", "Turn off") : make(Action::Use, "use", "Use"));
        else if (!selected && text_of(model, "role") != "detector")
            out.push_back(make(Action::Use, "use", "Use"));
        return out;
    }
    // While bytes are coming the one thing offered is to stop them. Open page and Download stay
    // away until the state changes.
    if (state == "running") return {make(Action::Cancel, "cancelDownload", "Cancel")};
    // The bytes are here and the installation is under way, so there is nothing to cancel and
    // nothing to start.
    if (state == "done" || (twin.denoise && state == "installing")) return {};
    // What reaches this point is a model that is not installed and whose state matched none of the
    // above, for example an empty state (no record) or "failed".
    if (is_text(model, "source"))
        out.push_back(make(Action::OpenPage, "get", "Open page",
                           std::string(i18n::tr("Opens the model's own page in your browser, to read about it or get the file yourself."))));
    // An empty host means that no download is offered. The row passes one when it was called with
    // runtime false or when the model names no downloadHost.
    if (!host.empty())
        out.push_back(make(Action::Download, "download", state == "failed" ? "Try again" : "Download",
                           twin.denoise ? denoise_download_hover(model, host) : face_download_hover(model, host)));
    return out;
}

// Carries out the action of a clicked button. Remove, Use and TurnOff are engine commands that end
// with a reload of the list, Cancel stops a download, and the last two hand over to the browser or
// the dialog.
void act(const Twin& twin, const panels::models::ModelScope& scope, const json& model, Action action) {
    const std::string id = text_of(model, "id");
    switch (action) {
        case Action::Remove:
        case Action::Use:
        case Action::TurnOff: {
            // Whatever the engine says, the list is read again.
            const json params = action == Action::TurnOff ? json{{"id", nullptr}} : json{{"id", id}};
            (void)scope.commands.run_typed(twin.command(action == Action::Remove ? "models.remove" : "models.select"), params);
            // This increments the counter in the panel state itself, because generation returns a
            // reference.
            ++twin.generation(scope);
            break;
        }
        case Action::Cancel: {
            (void)scope.commands.run_typed(twin.command("models.downloadCancel"), json{{"id", id}});
            // The id leaves the watched list whatever the command returned, so the two are not
            // tied to each other's success.
            std::erase(twin.watched(scope), id);
            break;
        }
        case Action::OpenPage:
            // The link opener is a service that may not be set. Without it the click does nothing.
            if (scope.services.open_link) (void)scope.services.open_link(text_of(model, "source"));
            break;
        case Action::Download:
            if (twin.denoise)
                denoise::open_download_dialog(scope, model);
            else
                faces::open_download_dialog(scope, model);
            break;
    }
}

// Draws at most one small line. A self-test result comes first, and a speed is shown by itself
// only when there is no test object. With neither, the row has no such line.
void test_line(const Twin& twin, kit::Ui& ui, const theme::Tokens& t, const json& model) {
    // The speed is left empty for denoise, which also keeps the last branch below from drawing for
    // that twin.
    const std::string speed = twin.denoise ? std::string() : text_of(model, "speedText");
    const json* accepted = member(model, "accepted");
    const json* test = accepted ? member(*accepted, "selfTest") : nullptr;
    if (test && test->is_object()) {
        // A test object without a true "ok" counts as failed, so a missing field is shown as a
        // warning and not as a pass.
        if (!is_true(member(*test, "ok")))
            models::text(ui, i18n::tr("Failed its last test"), t.warning, {.size = SMALL});
        else if (twin.denoise)
            models::text(ui, i18n::tr("Tested and works on this computer"), t.text_weak, {.size = SMALL});
        else
            models::text(ui, speed.empty() ? std::string(i18n::tr("Works")) : fmt::format("{} · {}", i18n::tr("Works"), speed),
                         t.text_weak, {.size = SMALL});
    } else if (!speed.empty()) {
        models::text(ui, speed, t.text_weak, {.size = SMALL});
    }
}

// Draws one line for a download in progress or just ended. A state not named here, such as the
// empty one, draws nothing.
void download_line(const Twin& twin, kit::Ui& ui, const theme::Tokens& t, const json& record, const std::string& state,
                   const std::string& host, const std::string& id) {
    if (state == "done" || (twin.denoise && state == "installing")) {
        models::text(ui, i18n::tr("Downloaded and checked. Installing…"), t.text_weak, {.size = SMALL});
    } else if (state == "failed") {
        // The engine's own error is preferred. The general wording stands in only when the record
        // has no text there.
        const std::string error = is_text(record, "error") ? text_of(record, "error") : std::string(i18n::tr("The download failed"));
        models::text(ui, faces::sentence(error), t.warning, {.size = SMALL});
    } else if (state == "running") {
        const std::uint64_t bytes = count_of(record, "bytes"), total = count_of(record, "total");
        // A total of 0 means the size is not known, so the bar stays empty instead of dividing by
        // zero. With 30 of 120 bytes the fraction is 0.25, and a count that runs past the total is
        // held at 1.
        const double fraction = total > 0 ? std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total)) : 0.0;
        // Every byte has come: the file is being checked.
        const std::string shown =
            total > 0 && bytes >= total
                ? std::string(i18n::tr("Checking…"))
                : fmt::format(fmt::runtime(i18n::tr("{} of {} from {}")), twin.mb(json(bytes)), twin.mb(json(total)), host);
        models::bar(ui, twin.name("progress", id), fraction, shown, BAR_WIDTH, SMALL);
    }
}

// Draws one model as a text column on the left and its buttons on the right. The buttons are
// worked out before anything is drawn, because the column gets only the width they leave.
void row(const Twin& twin, const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& t, const json& model, const json* download,
         bool runtime) {
    const std::string id = text_of(model, "id");
    const bool installed = is_true(member(model, "installed"));
    // The host is what unlocks the Download button in offered, so runtime set to false removes
    // that button without a further check.
    const std::string host = runtime ? text_of(model, "downloadHost") : std::string();
    // An installed model shows no download, whatever its record says.
    const json record = !installed && download ? *download : json();
    const std::string state = text_of(record, "state");
    const std::vector<Offered> buttons = offered(twin, model, state, host);
    std::vector<std::string> shown;
    // These are the labels in drawing order, left to right, used just to measure the room the
    // buttons need.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) shown.push_back(it->shown);

    ui.frame({.margin = kit::Margin{0, 0, 3, 3}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& frame) {
        frame.horizontal([&](kit::Ui& line) {
            const float buttons_room = models::buttons_width(line, shown);
            // With 400 available, 120 of buttons and a gap of 8, the column gets 272. The floor of
            // 1 keeps the width positive when the buttons alone fill the line.
            const float column_width = std::max(line.available_width() - buttons_room - line.spacing().x, 1.0f);
            // The height is a very large number because the column's real height is not known
            // until its texts have been wrapped.
            const kit::Rect column_rect{line.cursor(), {line.cursor().x + column_width, line.cursor().y + 1e6f}};
            line.child_at(column_rect, kit::Direction::TopDown, [&](kit::Ui& column) {
                column.horizontal([&](kit::Ui& title) {
                    models::text(title, text_of(model, "name"), t.text, {.wrap = false});
                    if (const json* size = member(model, "sizeBytes")) models::text(title, twin.mb(*size), t.text_weak, {.wrap = false});
                    if (is_true(member(model, "selected")))
                        models::text(title, i18n::tr("in use"), t.accent, {.wrap = false});
                    else if (installed)
                        models::text(title, i18n::tr("installed"), t.text_weak, {.wrap = false});
                });
                const json* licence = member(model, "licence");
                const json* commercial = licence ? member(*licence, "commercial") : nullptr;
                // Only a commercial value of "yes" gets the quiet colour. "no", a missing licence
                // or any other value is drawn as a warning.
                models::text(column, twin.licence_line(model), commercial && *commercial == "yes" ? t.text_weak : t.warning,
                             {.size = SMALL});
                test_line(twin, column, t, model);
                // The check on installed is repeated here, since download may still point to a
                // record while record was emptied above.
                if (!installed && download) download_line(twin, column, t, record, state, host, id);
            });
            // Moves the cursor to the column's right edge plus one gap, less whatever it has moved
            // already. With a column of 272 and a gap of 8 that is 280 from the start, so the
            // buttons begin at the same place however short the texts are.
            line.add_space(column_width + line.spacing().x - (line.cursor().x - column_rect.min.x));
            for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
                const kit::Response r = models::button(line, it->name, it->shown);
                if (!it->hover.empty()) line.on_hover_text(r, it->hover);
                // The action runs while the row is still being drawn. The remaining buttons come
                // from the local list made above, so the row finishes with the set it was measured
                // for.
                if (r.clicked()) act(twin, scope, model, it->action);
            }
        });
    });
}

}  // namespace

namespace faces {

// Both model_row functions lead to the same row. The twin passed in decides the names, units,
// commands and state that are used.
void model_row(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const json& model, const json* download, bool runtime) {
    row(models::faces_twin(), scope, ui, tokens, model, download, runtime);
}

}  // namespace faces

namespace denoise {

void model_row(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const json& model, const json* download,
               bool runtime) {
    row(models::denoise_twin(), scope, ui, tokens, model, download, runtime);
}

}  // namespace denoise

}  // namespace zorva::ui::panels
