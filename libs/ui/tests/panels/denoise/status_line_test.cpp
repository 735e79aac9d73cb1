// The Edit panel's AI Denoise line under the amount slider, drawn over the engine's own queue
// and pump: a held stand-in model on raw photos written as DNGs, read back as the texts laid
// out and the colours they were painted in.

#include <gtest/gtest.h>

#include <set>

#include <imgui.h>

// The engine's denoise tests' session: the stand-in model, its gate and the DNG photos.
#include "denoise_queue_fixture.h"
#include "imgui_headless.h"
#include "shown_texts_checked.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/denoise/detail.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui {
namespace {

using denoise_queue::json;
using zorva::catalog::model::PhotoId;

// What one frame of the line drew.
struct Drawn {
    std::vector<std::string> texts;
    std::set<ImU32> colours;  // of every vertex
    widgets::Registry registry;
};

class StatusLine : public denoise_queue::DenoiseSession {
protected:
    std::optional<ZorvaApp> app;
    theme::Tokens tokens;

    // `raws` turned on at an amount of 50, then the session handed to the application.
    void start(std::initializer_list<std::uint64_t> raws, std::vector<catalog::model::Photo> others = {}) {
        add_raws(raws, 50);
        for (auto& p : others) ::samples::add(session, std::move(p));
        app.emplace(std::move(session), Services{});
        tokens = theme::tokens(app->kit());
    }
    engine::Session& engine() { return app->session(); }
    void pump(denoise_queue::dn::Pace pace = denoise_queue::dn::Pace::Normal) {
        engine::DenoiseWork{engine()}.pump(pace);
        engine::DenoiseWork{engine()}.track();
    }
    json run(std::string_view id, json params) {
        auto out = engine().execute(id, std::move(params));
        EXPECT_TRUE(out) << id << ": " << out.error().message();
        return out ? *out : json();
    }

    Drawn draw(std::uint64_t photo, double amount = 50) {
        zorva_ui_test::Headless headless;
        Drawn out;
        ImDrawList* list = headless.fresh_list();
        app->kit().begin_frame({}, 1.0);
        out.texts = zorva_test::shown_texts::laid_out_during([&] {
            kit::Ui page(app->kit(), kit::Painter(list), kit::Rect{{0, 0}, {320, 200}}, kit::Id::of("detail"));
            panels::denoise::detail_status(*app, page, PhotoId{photo}, amount);
        });
        out.registry = widgets::take_registry(app->kit());
        app->kit().end_frame();
        for (const ImDrawVert& v : list->VtxBuffer) out.colours.insert(v.col);
        return out;
    }
    // The one line drawn, checked to be painted in `colour` alone.
    std::string line(std::uint64_t photo, kit::Color32 colour, double amount = 50) {
        const Drawn d = draw(photo, amount);
        EXPECT_EQ(d.texts.size(), 1u) << photo;
        EXPECT_EQ(d.colours, std::set<ImU32>{colour.to_imgui()}) << photo;
        return d.texts.empty() ? std::string() : d.texts.front();
    }
    using Acted = std::pair<std::string, std::string>;
    // A line with the button that acts on it: the line's text (painted in `colour`, among the
    // button's colours) and the button's, and the button registered as `name`.
    std::pair<std::string, std::string> acting(std::uint64_t photo, kit::Color32 colour, std::string_view name) {
        const Drawn d = draw(photo);
        EXPECT_EQ(d.texts.size(), 2u) << photo;
        EXPECT_TRUE(d.colours.contains(colour.to_imgui())) << photo;
        EXPECT_NE(widgets::find(d.registry, name), nullptr) << name;
        if (d.texts.size() < 2) return {};
        return {d.texts[0], d.texts[1]};
    }
    void nothing(std::uint64_t photo, double amount = 50) {
        const Drawn d = draw(photo, amount);
        EXPECT_TRUE(d.texts.empty()) << photo << ": " << (d.texts.empty() ? "" : d.texts.front());
        EXPECT_TRUE(d.colours.empty()) << photo;
    }
    // The running job's bar: its text, which is also its registered label.
    std::string bar(std::uint64_t photo) {
        const Drawn d = draw(photo);
        const auto* entry = widgets::find(d.registry, "denoise:progress");
        EXPECT_NE(entry, nullptr) << "the bar is registered";
        EXPECT_EQ(d.texts.size(), 1u);
        if (entry) EXPECT_LE(entry->rect.max.x - entry->rect.min.x, 240.0f);
        return d.texts.empty() ? std::string() : d.texts.front();
    }
};

TEST_F(StatusLine, FollowsThePhotoFromWaitingThroughRunningToReady) {
    start({1, 2}, {::samples::photo(9)});
    nothing(9);  // not a raw
    EXPECT_EQ(line(1, tokens.text_weak), "Waiting to start…");
    nothing(1, 0);  // off

    run("denoise.queue", {{"ids", {1, 2}}});
    EXPECT_EQ(line(1, tokens.text_weak), "Next up for AI Denoise…");
    EXPECT_EQ(line(2, tokens.text_weak), "In line for AI Denoise (1 ahead)…");

    gate->set(false);  // the job holds at its first tile
    pump();
    ASSERT_TRUE(engine().denoise.running);
    gate->wait_for_holder();
    EXPECT_EQ(bar(1), "Starting…") << "no tile has ended yet";
    EXPECT_EQ(line(2, tokens.text_weak), "In line for AI Denoise (1 ahead)…") << "behind the running one";

    finish();
    pump(denoise_queue::dn::Pace::Pause);
    nothing(1);  // ready
    EXPECT_EQ(line(2, tokens.text_weak), "Next up for AI Denoise…");

    // Its job cannot start: the engine's reason, as a sentence, in the warning colour.
    engine().denoise.start_thread = [](std::function<void()>) -> std::expected<void, base::ErrorCause> {
        return std::unexpected(base::ErrorCause{base::ErrorKind::Io, "Resource temporarily unavailable"});
    };
    pump();
    EXPECT_EQ(acting(2, tokens.warning, "denoise:retry"),
              (Acted("Could not start the denoiser: Resource temporarily unavailable.", "Try again")));
}

TEST_F(StatusLine, AnIdlePhotoIsTakenPromptlyOrOfferedWhenNotMadeOnItsOwn) {
    start({1});
    app->panel_state().denoise.next_run = 100;
    EXPECT_EQ(line(1, tokens.text_weak), "Waiting to start…");
    EXPECT_LE(app->panel_state().denoise.next_run, app->input_time() + 0.05) << "the pump looks at it within 0.05 seconds";

    engine().denoise.settings.auto_make = false;
    EXPECT_EQ(acting(1, tokens.text_weak, "denoise:make"),
              (Acted(
                  "Its denoised picture is not made yet, and pictures are not made on their own (Settings, AI Denoise).",
                  "Make it now")));
}

TEST_F(StatusLine, TheBarCountsTheTilesDone) {
    start({1});
    run("denoise.queue", {{"ids", {1}}});
    gate->set(false);
    pump();
    ASSERT_TRUE(engine().denoise.running);
    gate->wait_for_holder();  // the job writes no progress while held
    auto& progress = *engine().denoise.running->progress;
    struct Case {
        std::uint64_t done, total;
        std::string text;
    };
    for (const Case& c : {Case{0, 0, "Starting…"}, Case{1, 8, "Making the denoised picture… 13%"},
                          Case{1, 250, "Making the denoised picture… 0%"}, Case{1, 200, "Making the denoised picture… 1%"},
                          Case{8, 8, "Making the denoised picture… 100%"},
                          Case{9, 8, "Making the denoised picture… 100%"}}) {
        progress.done = c.done;
        progress.total = c.total;
        EXPECT_EQ(bar(1), c.text) << c.done << " of " << c.total;
    }
}

TEST_F(StatusLine, AFailureTryingAgainCannotMendAndNoModelAreMuted) {
    ::samples::add(session, raw_photo(3, 50, denoise_queue::ramp_dng(std::nullopt, 3)));
    start({1});
    run("denoise.queue", {{"ids", {3}}});
    pump();
    finish();
    pump(denoise_queue::dn::Pace::Pause);
    ASSERT_EQ(engine::DenoiseFacts{engine()}.photo_state(PhotoId{3}).kind, engine::denoise::PhotoState::Kind::failed);
    EXPECT_EQ(line(3, tokens.text_weak),
              "Only Bayer raw files can be denoised (this one has another sensor layout or is already demosaiced).");

    denoise_queue::put(models_dir / "settings.json", "{}");  // the chosen model is gone
    now += std::chrono::seconds(2);
    pump();
    for (const std::uint64_t photo : {1, 3})
        EXPECT_EQ(acting(photo, tokens.text_weak, "denoise:setup"),
                  (Acted("AI Denoise needs a model. Install one in Settings.", "Set up AI Denoise…")))
            << photo;
}

}  // namespace
}  // namespace zorva::ui
