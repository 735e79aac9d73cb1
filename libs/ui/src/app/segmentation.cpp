// The segmenter's results collected by the frame loop, and the detail pass it schedules.

#include "app/segmentation.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/segment/requests.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::segmentation {

namespace {

constexpr double BUSY_REPAINT = 0.05, DETAIL_WAIT_REPAINT = 0.15, DETAIL_REPAINT = 0.2, DOWNLOAD_REPAINT = 0.25;
// A fresh selection is refined a moment after it shows.
constexpr double DETAIL_DELAY = 0.3;

// The model download that the dialog started is told once it stops, unless that dialog is
// open to tell it itself.
void download_end(ZorvaApp& app) {
    const auto& segmenter = app.session().segmenter;
    const auto status = segmenter.download_status();
    if (status.running) {
        shell::request_repaint_after(DOWNLOAD_REPAINT);
        return;
    }
    if (!std::exchange(app.state().runtime.sam_download_started, false)) return;
    auto ended = sam_download_ended({status.error, status.cancelled, segmenter.installed()});
    if (!ended || (app.state().dialog && app.state().dialog->as<state::dialogs::SamModel>())) return;
    if (ended->second) {
        app.toast_error(std::move(ended->first));
    } else {
        app.toast_for(std::move(ended->first), panels::toast::SHORT_SECONDS);
    }
}

}  // namespace

void poll(ZorvaApp& app) {
    engine::Session& session = app.session();
    auto polled = engine::segment::Requests{session}.segment_poll();
    if (polled.changed) shell::request_repaint();
    // Mask ids belong to one photo: a result for a photo no longer shown selects nothing there.
    if (polled.mask && polled.detail && session.active() == polled.detail) {
        session.library.active_mask = *polled.mask;
        app.state().runtime.library.pending_refine =
            state::PendingRefine{app.input_time() + DETAIL_DELAY, *polled.mask};
    }
    if (!polled.errors.empty()) app.toast_error(std::move(polled.errors.back()));
    if (session.segmenter.busy()) shell::request_repaint_after(BUSY_REPAINT);
    download_end(app);
}

void detail_pass(ZorvaApp& app) {
    const auto& segmenter = app.session().segmenter;
    if (segmenter.detail_busy()) shell::request_repaint_after(DETAIL_REPAINT);
    const auto refine = app.state().runtime.library.pending_refine;
    if (!refine) return;
    if (app.input_time() < refine->time) {
        shell::request_repaint_after(refine->time - app.input_time());
        return;
    }
    // The selection a click is still computing is refined once it is stored.
    if (segmenter.busy() || segmenter.detail_busy()) {
        shell::request_repaint_after(DETAIL_WAIT_REPAINT);
        return;
    }
    app.state().runtime.library.pending_refine.reset();
    if (auto done = app.run_typed("mask.refineDetail", {{"id", refine->mask}}); !done)
        base::log::warn("zorva_ui", "detail pass: " + done.error().message);
}

}  // namespace zorva::ui::segmentation
