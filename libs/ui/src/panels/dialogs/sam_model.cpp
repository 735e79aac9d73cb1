// The SAM 3 model dialog's body. It only reads the segmenter's state each frame: the download
// runs in the engine, so closing the dialog leaves it running and reopening shows where it is.

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/dialogs/sam_model.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/engine/models.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

using i18n::tr;
namespace segment = engine::segment;

constexpr kit::Color32 ERROR_RED{0xE6, 0x5A, 0x50, 255};
constexpr float BAR_HEIGHT = 18, BAR_TEXT_SIZE = 11;
constexpr double REPAINT_SECONDS = 0.25;

double gigabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e9; }

// "A one-time download of about 3.4 GB, saved in {folder}", the folder left out when none is set.
std::string sam_size_line(const std::optional<std::filesystem::path>& folder) {
    return fmt::format("{} {:.1f} GB, {} {}", tr("A one-time download of about"), gigabytes(segment::MODEL_DOWNLOAD_BYTES),
                       tr("saved in"), folder ? folder->string() : std::string());
}

// "1.25 / 3.44 GB · model.safetensors": bytes in GB (10^9 bytes) with two decimals.
std::string sam_progress_text(std::uint64_t done, std::uint64_t total, std::string_view status) {
    return fmt::format("{:.2f} / {:.2f} GB · {}", gigabytes(done), gigabytes(total), status);
}

void licence_lines(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& t) {
    ui.label(fmt::format("{} {} — {}", tr("Licence:"), segment::MODEL_LICENSE,
                         tr("Meta's terms, not Kelvara Zorva's. Downloading it means accepting them.")),
             t.text_dim);
    const kit::Response link = ui.link(tr("Read the SAM License"));
    widgets::register_widget(ui.ctx(), "link:samLicense", link.rect);
    ui.on_hover_text(link, segment::MODEL_LICENSE_URL);
    // Nothing to tell when no browser opens: the address is in the hover text.
    if (link.clicked()) (void)links::open(scope, segment::MODEL_LICENSE_URL);
}

void by_hand(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& t, const SamState& s) {
    // One literal each: the catalog's key list reads them whole.
    ui.label(tr("This build can't download the model yet. To install it by hand, put model.safetensors, vocab.json and merges.txt from Meta's facebook/sam3 in the folder above: Object and Describe work as soon as they are there."),
             t.text_weak);
    if (!s.folder || !menus::ui_enabled(app, "app.openSamModelFolder")) return;
    ui.horizontal_wrapped([&](kit::Ui& row) {
        button::Button folder;
        folder.widget("button:samFolder");
        // The platform words make it "Show in File Manager" here.
        folder.label = "Show in Finder";
        if (folder.show(row).clicked())
            if (auto shown = app.run_typed("app.openSamModelFolder", nlohmann::json::object()); !shown)
                app.toast_error(shown.error().message);
    });
}

void progress(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& t, const SamState& s) {
    ui.add_space(4);
    widgets::progress_bar(ui, t, {std::max(ui.available_width(), 1.0f), BAR_HEIGHT},
                          masking::download_fraction({s.done, s.total}), sam_progress_text(s.done, s.total, s.status),
                          "progress:samDownload", {.size = BAR_TEXT_SIZE});
    button::Button cancel;
    cancel.widget("button:samCancel");
    cancel.label = "Cancel Download";
    if (cancel.show(ui).clicked()) (void)scope.session.segmenter.cancel_download();
    ui.label(tr("You can close this: the download continues, and resumes if interrupted."), t.text_weak);
    // The progress moves without input.
    ui.ctx().request_repaint_after(REPAINT_SECONDS);
}

}  // namespace

void sam_model_body(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& t, const state::dialogs::SamModel& dialog) {
    const SamState s = sam_state(app.session());
    if (s.installed) {
        ui.label(tr("The SAM 3 model is installed: Object and Describe masks are ready."), t.text);
        // A waiting mask that failed to start stays here with why; the dialog stays open for it.
        if (dialog.error) ui.label(*dialog.error, ERROR_RED);
        return;
    }
    ui.label(tr("Object and Describe masks use SAM 3, Meta's segmentation model. It isn't part of Kelvara Zorva, and everything else works without it."),
             t.text);
    ui.label(sam_size_line(s.folder), t.text);
    licence_lines(app, ui, t);
    if (s.downloading) {
        progress(app, ui, t, s);
        return;
    }
    if (s.by_hand) {
        by_hand(app, ui, t, s);
        return;
    }
    if (const auto& why = dialog.error ? dialog.error : s.download_error)
        ui.label(fmt::format("{} {}", tr("The download didn't work:"), *why), ERROR_RED);
}

void toast_sam_download_end(const ViewScope& scope) {
    auto& started = scope.state.runtime.sam_download_started;
    if (!started) return;
    const auto& segmenter = scope.session.segmenter;
    const auto status = segmenter.download_status();
    if (status.running) return;
    started = false;
    if (scope.state.dialog && scope.state.dialog->as<state::dialogs::SamModel>()) return;
    const auto ended = sam_download_ended({status.error, status.cancelled, segmenter.installed()});
    if (!ended) return;
    if (ended->second)
        scope.commands.toast_error(ended->first);
    else
        scope.commands.toast_for(ended->first, toast::SHORT_SECONDS);
}

}  // namespace zorva::ui::panels::dialogs
