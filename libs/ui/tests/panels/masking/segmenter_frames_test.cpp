// The Masking tab in the whole window over a segmentation server (tests/support/sam_peer.py):
// an Object click answered at once and stored by a later frame, which selects its mask and
// refines it a moment after; the status line while a job waits, runs and is refined; the
// segmenter's failures toasted; and the model download's line following the download
// (tests/support/https_server.py).

#include <gtest/gtest.h>

#include "https_server.h"
#include "panels/masking/masking_fixture.h"
#include "panels/right/app_window.h"
#include "sam_peer.h"
#include "time_scale.h"
#include "wait_until.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/segment/worker.h"
#include "zorva/segment/tracker.h"

namespace zorva::ui::masking_segmenter {
namespace {

using namespace testing_support::masking;
using testing_support::right_panel::AppWindow;

// A wait on the segmenter's thread is cut off here: only a fault comes near it.
std::chrono::seconds guard() { return zorva_test::scaled(std::chrono::seconds(120)); }

// Lets the segmenter's thread take its next job only when the test allows it, so that a job
// waits in its queue (the segmenter busy, nothing analyzed yet) for as long as the test needs.
class Turnstile {
public:
    void allow() {
        {
            std::lock_guard lock(m_);
            ++permits_;
        }
        cv_.notify_all();
    }
    // For good: the thread is never held again.
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, guard(), [&] { return open_ || permits_ > 0; })) ADD_FAILURE() << "the thread was held";
        if (!open_ && permits_ > 0) --permits_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int permits_ = 0;
    bool open_ = false;
};

// Photos that the segmenter renders as a small flat grey picture.
engine::Session grey_photos(std::size_t count) {
    engine::Session s = session_of(count);
    s.media.plain_loader = std::make_shared<const engine::files::PlainLoader>(engine::files::PlainLoader{
        [](const std::string&, std::uint64_t) -> std::expected<engine::files::Loaded, base::ErrorCause> {
            const std::size_t w = 48, h = 32;
            return engine::files::Loaded{
                raster::RgbImage(w, h, raster::PixelVec<raster::Rgb>(w * h, raster::Rgb{0.2f, 0.2f, 0.2f})), {}};
        }});
    return s;
}

// The window with the Masking tab on photo 1, whose mask 1 is an Object selection without
// clicks and mask 2 a brush; the segmenter's thread takes each job when `jobs` allows it.
struct Window : AppWindow {
    explicit Window(std::size_t photos = 1) : AppWindow(grey_photos(photos)) {
        namespace zw = engine::segment::worker;
        zw::Setup setup;
        setup.gate = app.session().long_threads;
        setup.wait = [turnstile = jobs](preview::channel::Receiver<zw::Job>& queue, std::chrono::seconds idle) {
            turnstile->pass();
            if (auto job = queue.recv_for(idle)) return zw::Waited{std::move(job), false};
            return zw::Waited{std::nullopt, queue.disconnected()};
        };
        app.session().segmenter.worker = std::make_unique<zw::Worker>(std::move(setup));
        app.state().right = state::RightPanel::Masking;
        give_masks(app, 1, {mask(1, "Object", {"object"}), mask(2, "Brush", {"brush"})});
        app.session().library.active_mask = 1;
        frames(2);
    }
    ~Window() {
        jobs->open();
        app.session().segmenter.worker.reset();
    }
    // The frame after the segmenter's next result has arrived: its poll applies it.
    void result_frame() {
        auto& segmenter = app.session().segmenter;
        auto outcome = segmenter.outcome_receiver.recv_for(guard());
        ASSERT_TRUE(outcome) << "no result came";
        ASSERT_TRUE(segmenter.outcome_sender.send(std::move(*outcome)));
        frame();
    }
    // The thread takes the job waiting for it, and its result is applied.
    void next_job_done() {
        jobs->allow();
        result_frame();
    }
    bool shows_label(std::string_view text) const {
        return std::ranges::any_of(app.kit().widgets(), [&](const kit::WidgetInfo& w) {
            return w.role == kit::Role::Label && w.label == text;
        });
    }
    const ds::DevelopSettings& doc() const { return **engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{1}); }
    const ds::MaskShape::Object& object() const {
        return std::get<ds::MaskShape::Object>(doc().masks.at(0).components.at(0).shape.value);
    }
    std::size_t steps() const { return app.session().library.stacks.undo.size(); }
    std::string last_label() const { return app.session().library.stacks.undo.back().label; }
    std::vector<json> sent_as(std::string_view id) const {
        std::vector<json> out;
        for (const auto& s : sent)
            if (s.id == id) out.push_back(s.params);
        return out;
    }
    std::shared_ptr<Turnstile> jobs = std::make_shared<Turnstile>();
};

// The server's disc: inside at the centre, outside in a corner.
void expect_disc(const std::optional<develop::segmask::SegMask>& seg) {
    ASSERT_TRUE(seg);
    const auto logits = seg->logits();
    ASSERT_TRUE(logits);
    const std::size_t side = seg->side;
    EXPECT_GT((*logits)[side / 2 * side + side / 2], 0.0f);
    EXPECT_LT((*logits)[0], 0.0f);
}

const std::string SELECTING = "Selecting…", REFINING = "Refining the mask's detail…";

TEST(MaskingSegmenter, AClickIsStoredByALaterFrameAndRefinedAfter) {
    zorva_test::SamPeer peer;
    RemoteServer remote(peer.address());
    Window w;
    const auto answer = w.app.run_typed("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, (json{{"include", 1}, {"exclude", 0}, {"pending", true}}));
    const std::size_t steps = w.steps();
    w.app.session().library.active_mask = 2;
    w.frame();
    EXPECT_TRUE(w.shows_label(SELECTING));
    EXPECT_FALSE(w.object().seg) << "nothing is stored before the result";
    EXPECT_EQ(w.steps(), steps);

    // Taken up, the job waits for the server, which holds its answer.
    peer.reply("disc", {}, true);
    w.jobs->allow();
    ASSERT_TRUE(zorva_test::wait_until([&] { return w.app.session().segmenter.analyzing(); }));
    w.frame();
    EXPECT_TRUE(w.shows_label("Analyzing the photo for AI masks…"));
    EXPECT_FALSE(w.shows_label(SELECTING));

    peer.release();
    w.result_frame();
    expect_disc(w.object().seg);
    EXPECT_EQ(w.object().hint, (std::vector<geom::Point>{{0.5, 0.5}}));
    EXPECT_EQ(w.steps(), steps + 1);
    EXPECT_EQ(w.last_label(), "Object Mask");
    EXPECT_EQ(w.app.session().library.active_mask, 1u) << "the found mask is selected";
    EXPECT_FALSE(w.shows_label(SELECTING));
    const auto refine = w.app.state().runtime.library.pending_refine;
    ASSERT_TRUE(refine) << "its detail pass is scheduled";
    EXPECT_EQ(refine->mask, 1u);
    EXPECT_NEAR(refine->time, w.app.input_time() + 0.3, 1e-9);

    // A third of a second later the pass is asked for, and its line stays while it runs.
    w.frames(20);
    EXPECT_EQ(w.sent_as("mask.refineDetail"), (std::vector<json>{{{"id", 1}}}));
    EXPECT_FALSE(w.app.state().runtime.library.pending_refine);
    EXPECT_TRUE(w.shows_label(REFINING));
    w.app.session().library.active_mask = 2;
    w.next_job_done();
    EXPECT_EQ(w.last_label(), "AI Mask Detail");
    ASSERT_EQ(w.object().detail.size(), 1u);
    EXPECT_TRUE(w.object().detail[0].rect.has_value());
    EXPECT_EQ(w.app.session().library.active_mask, 2u) << "a detail pass leaves the selection";
    EXPECT_FALSE(w.shows_label(REFINING));
}

TEST(MaskingSegmenter, TheDetailPassWaitsForTheClickBeingComputed) {
    zorva_test::SamPeer peer;
    RemoteServer remote(peer.address());
    Window w;
    ASSERT_TRUE(w.app.run_typed("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}}));
    w.app.state().runtime.library.pending_refine = state::PendingRefine{w.app.input_time(), 1};
    w.frames(3);
    EXPECT_TRUE(w.sent_as("mask.refineDetail").empty()) << "not while the segmenter is busy";
    EXPECT_TRUE(w.app.state().runtime.library.pending_refine);
    EXPECT_TRUE(w.shows_label(SELECTING)) << "the busiest work is told";
    w.next_job_done();
    w.frames(20);
    EXPECT_EQ(w.sent_as("mask.refineDetail"), (std::vector<json>{{{"id", 1}}}));
    w.next_job_done();
    EXPECT_EQ(w.last_label(), "AI Mask Detail");
}

TEST(MaskingSegmenter, TheSegmentersFailuresAreToastedAndStoreNothing) {
    struct Case {
        const char* name;
        std::string reply, fields;
        std::function<void(Window&)> meanwhile;
        std::string toast;
    };
    const std::vector<Case> cases{
        {"the server's error", "err", R"("message":"the model ran out of memory")", [](Window&) {},
         "the model ran out of memory"},
        {"the mask deleted meanwhile", "disc", "",
         [](Window& w) { ASSERT_TRUE(w.app.run_typed("mask.delete", {{"id", 1}})); },
         "The mask was removed before the selection was found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorva_test::SamPeer peer;
        RemoteServer remote(peer.address());
        Window w;
        peer.reply(c.reply, c.fields);
        ASSERT_TRUE(w.app.run_typed("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}}));
        c.meanwhile(w);
        const ds::DevelopSettings before = w.doc();
        const std::size_t steps = w.steps();
        w.next_job_done();
        ASSERT_TRUE(w.app.state().runtime.toast);
        const std::string& toast = w.app.state().runtime.toast->text;
        EXPECT_NE(toast.find(c.toast), std::string::npos) << toast;
        EXPECT_EQ(w.doc(), before);
        EXPECT_EQ(w.steps(), steps);
        EXPECT_FALSE(w.app.state().runtime.library.pending_refine);
    }
}

TEST(MaskingSegmenter, AResultForAPhotoNoLongerShownSelectsNothing) {
    zorva_test::SamPeer peer;
    RemoteServer remote(peer.address());
    Window w(2);
    ASSERT_TRUE(w.app.run_typed("mask.objectPoint", {{"x", 0.5}, {"y", 0.5}}));
    w.app.session().library.view.active = zm::PhotoId{2};
    w.app.session().library.view.selection = {zm::PhotoId{2}};
    w.app.session().library.active_mask.reset();
    w.next_job_done();
    expect_disc(w.object().seg);
    EXPECT_FALSE(w.app.session().library.active_mask);
    EXPECT_FALSE(w.app.state().runtime.library.pending_refine);
}

// The model's three files as the download fetches them, none published with a digest.
struct Served {
    const char* name;
    std::uint64_t size;
};
constexpr Served FILES[] = {{"vocab.json", 3'000}, {"merges.txt", 2'000}, {"model.safetensors", 200'000}};

zorva_test::Reply served(const Served& f, std::optional<std::uint64_t> sent = std::nullopt) {
    zorva_test::Reply r{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(f.size) + "\r\n\r\n"};
    r.repeat = std::pair{std::string("z"), sent.value_or(f.size)};
    if (sent) r.end = "stall";
    return r;
}

// The test server as the model's only mirror, and a model folder of the test's own.
struct Mirror {
    zorva_test::TestServer server;
    ScopedEnv mirrors{"ZORVA_SAM3_MIRRORS", "https://localhost:" + std::to_string(server.listen("localhost")) + "/m"};
    RemoteServer no_remote{false};
    const zorva_test::TempDir dir;

    // The window's segmenter downloads the three files from here, answered by `replies`.
    void serve(Window& w, const std::vector<zorva_test::Reply>& replies) {
        auto& segmenter = w.app.session().segmenter;
        segmenter.model_dir = dir.path() / "sam3";
        segmenter.download_options.trust_pem = server.ca_pem();
        segmenter.download_files.clear();
        for (const Served& f : FILES) segmenter.download_files.push_back({f.name, f.size, f.size, std::nullopt});
        server.script(replies);
    }
};

TEST(MaskingSegmenter, TheDownloadLineFollowsTheDownload) {
    Mirror mirror;
    Window w;
    // Two files whole, then the model's first half and the line held open.
    mirror.serve(w, {served(FILES[0]), served(FILES[1]), served(FILES[2], 100'000)});
    auto& segmenter = w.app.session().segmenter;
    w.frame();
    EXPECT_FALSE(w.has("maskSamProgress"));

    const auto started = w.app.run_typed("segment.model.download", {{"acknowledged", true}});
    ASSERT_TRUE(started) << started.error().message;
    w.app.state().runtime.sam_download_started = true;  // as the model dialog's Download does
    ASSERT_TRUE(zorva_test::wait_until([&] { return segmenter.download_status().done == 105'000; }));
    w.frame();
    ASSERT_TRUE(w.has("maskSamProgress"));
    EXPECT_TRUE(w.has("button:maskSamDetails"));
    EXPECT_TRUE(w.shows_label("SAM 3: 51 %")) << "105,000 of 205,000 bytes";

    const auto cancelled = w.app.run_typed("segment.model.cancel", json::object());
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, (json{{"cancelled", true}}));
    ASSERT_TRUE(zorva_test::wait_until([&] { return !segmenter.download_status().running; }));
    w.frame();
    EXPECT_FALSE(w.has("maskSamProgress"));
    // Its end is told once.
    ASSERT_TRUE(w.app.state().runtime.toast);
    EXPECT_EQ(w.app.state().runtime.toast->text, "SAM 3 download stopped: it resumes where it left off next time.");
    EXPECT_NEAR(w.app.state().runtime.toast->until - w.app.input_time(), 1.4, 1e-9);
    EXPECT_FALSE(w.app.state().runtime.sam_download_started);
}

TEST(MaskingSegmenter, TheEndOfTheDownloadIsLeftToTheModelDialogWhenItIsOpen) {
    Mirror mirror;
    Window w;
    mirror.serve(w, {served(FILES[0]), served(FILES[1]), served(FILES[2])});
    auto& segmenter = w.app.session().segmenter;
    w.app.offer_sam_download(std::nullopt);
    ASSERT_TRUE(w.app.run_typed("segment.model.download", {{"acknowledged", true}}));
    w.app.state().runtime.sam_download_started = true;
    ASSERT_TRUE(zorva_test::wait_until([&] { return !segmenter.download_status().running; }));
    w.frame();
    EXPECT_TRUE(segmenter.installed());
    EXPECT_FALSE(w.app.state().runtime.toast) << "the dialog tells it";
    EXPECT_FALSE(w.app.state().runtime.sam_download_started);
}

}  // namespace
}  // namespace zorva::ui::masking_segmenter
