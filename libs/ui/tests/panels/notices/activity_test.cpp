// The activity list's rows, texts and popup body, drawn in a GUI context without a window
// on a stepped clock.

#include "zorva/ui/panels/notices/activity.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::activity {
namespace {

using engine::TaskInfo;
using engine::Unit;
using i18n::Locale;

constexpr float WIDTH = 262;

// The defaults give a running, cancellable task with no known total, which is what a total of 0
// means. At 800 ms it is past the 500 ms after which the popup lists a task, so tests about young
// tasks set age_ms themselves.
TaskInfo task(std::uint64_t id, std::uint64_t done = 0, std::uint64_t total = 0, Unit unit = Unit::count) {
    return {.id = id, .label = "Task " + std::to_string(id), .done = done, .total = total, .unit = unit,
            .cancellable = true, .age_ms = 800};
}

// Frames of one window on a clock the test sets; what each frame registered.
class Frames {
public:
    // ImGui makes a new context current only when there is none, so a test keeps one Frames alive
    // at a time.
    Frames() : context_(ImGui::CreateContext()) {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {600, 700};
    }
    ~Frames() { ImGui::DestroyContext(context_); }
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;

    // Runs one whole frame and leaves its results in registry and vertices, both replaced on each
    // call. The events reach this frame alone. A negative `at` steps the clock by 1/60 s from the
    // last frame; 0 or more sets it outright, whatever came before.
    void frame(const std::function<void(kit::Ui&)>& draw, std::vector<shell::Event> events = {}, double at = -1) {
        time_ = at >= 0 ? at : time_ + 1.0 / 60;
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Fetching the pixels builds the font atlas, which NewFrame() needs and no renderer
        // backend prepares here. The pixels themselves go unused.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        ctx.begin_frame(events, time_);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({600, 700});
        ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        list = ImGui::GetWindowDrawList();
        kit::Ui ui(ctx, kit::Painter(list), kit::Rect{{10, 10}, {590, 690}}, kit::Id::of("rows"));
        draw(ui);
        // Copied now because ImGui reuses the draw list's buffers in the next frame, while the
        // tests read the vertices after this call has returned.
        vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
        ImGui::End();
        registry = widgets::take_registry(ctx);
        ctx.end_frame();
        ImGui::Render();
    }
    bool has(std::string_view name) const { return widgets::find(registry, name) != nullptr; }
    // A full click at the widget's centre, with move, press and release all meant for one frame.
    // The position comes from the registry of the last frame drawn, so a frame that registers the
    // widget has to come first.
    std::vector<shell::Event> click(std::string_view name) const {
        const kit::Pos2 c = widgets::find(registry, name)->rect.center();
        return {shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
                shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}};
    }
    // The x extent of the vertices painted in `colour`, if any.
    std::optional<std::pair<float, float>> painted(kit::Color32 colour) const {
        std::optional<std::pair<float, float>> out;
        // Exact colour matches count, whatever drew them: text in the same colour widens the
        // extent as much as a bar does.
        for (const ImDrawVert& v : vertices) {
            if (v.col != colour.to_imgui()) continue;
            out = out ? std::pair{std::min(out->first, v.pos.x), std::max(out->second, v.pos.x)} : std::pair{v.pos.x, v.pos.x};
        }
        return out;
    }
    const kit::WidgetInfo* labelled(std::string_view label) const { return ctx.widget(label); }

    kit::Context ctx;
    widgets::Registry registry;
    std::vector<ImDrawVert> vertices;
    ImDrawList* list = nullptr;

private:
    ImGuiContext* context_;
    double time_ = 0;
};

TEST(ActivityTexts, CountsByUnitAndLanguage) {
    constexpr auto MOST = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        Locale language;
        TaskInfo task;
        std::string want;
    };
    // Percent is done × 100 / total, rounded down: 37 of 80 is 46.25 and reads 46. With both at
    // the 64-bit maximum the product is held at that maximum, giving 1; a wrapped product would be
    // 2^64 − 100 and give 0. A share above the total is not capped in the text: 90 of 60 reads
    // 150. Bytes are divided by 1048576, so 5767168 becomes 5.5 and 125829120 becomes 120.
    const Case cases[] = {
        {"count", Locale::English, task(1, 3, 12), "3 of 12"},
        {"unknown_total", Locale::English, task(1, 3, 0), ""},
        {"bytes", Locale::English, task(1, 5'767'168, 125'829'120, Unit::bytes), "5.5 of 120 MB"},
        {"percent_rounds_down", Locale::English, task(1, 37, 80, Unit::percent), "46 %"},
        {"percent_product_saturates", Locale::English, task(1, MOST, MOST, Unit::percent), "1 %"},
        {"percent_past_the_total", Locale::German, task(1, 90, 60, Unit::percent), "150 %"},
        {"japanese_total_first", Locale::Japanese, task(1, 3, 12), "12 件中 3 件"},
        {"japanese_percent_unspaced", Locale::Japanese, task(1, 37, 80, Unit::percent), "46%"},
        {"italian_percent_unspaced", Locale::Italian, task(1, 1, 2, Unit::percent), "50%"},
        {"portuguese_percent_unspaced", Locale::Portuguese, task(1, 1, 2, Unit::percent), "50%"},
        {"chinese_percent_unspaced", Locale::TraditionalChinese, task(1, 1, 2, Unit::percent), "50%"},
        {"georgian_percent_spaced", Locale::Georgian, task(1, 1, 2, Unit::percent), "50 %"},
        {"french_bytes", Locale::French, task(1, 5'767'168, 125'829'120, Unit::bytes), "5.5 sur 120 Mo"},
        {"russian_bytes", Locale::Russian, task(1, 5'767'168, 125'829'120, Unit::bytes), "5.5 из 120 МБ"},
        {"ukrainian_bytes", Locale::Ukrainian, task(1, 5'767'168, 125'829'120, Unit::bytes), "5.5 з 120 МБ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(count_text(c.language, c.task), c.want);
    }
    // Every language names both numbers.
    for (const Locale language : Locale::ALL) {
        for (const Unit unit : {Unit::count, Unit::bytes}) {
            // Scaling the bytes keeps the printed numbers at 7 and 93 in both units. The two share
            // no digit, so the total cannot satisfy the search for the 7.
            const std::uint64_t scale = unit == Unit::bytes ? 1048576 : 1;
            const std::string text = count_text(language, task(1, 7 * scale, 93 * scale, unit));
            EXPECT_NE(text.find('7'), std::string::npos) << language.code() << ' ' << text;
            EXPECT_NE(text.find("93"), std::string::npos) << language.code() << ' ' << text;
        }
    }
}

TEST(ActivityTexts, MegabytesWholeFromTenElseOneDecimal) {
    struct Case {
        double mib;
        std::string_view want;
    };
    // The format is chosen before rounding: 9.96 is below ten, so it gets one decimal and rounds
    // up to 10.0, while 10.0 itself prints as 10. From ten on the fraction is cut: 12.9 gives 12
    // and 2048.7 gives 2048.
    for (const Case c : {Case{12.9, "12"}, Case{9.96, "10.0"}, Case{0.04, "0.0"}, Case{10.0, "10"}, Case{5.5, "5.5"},
                         Case{0, "0.0"}, Case{2048.7, "2048"}}) {
        SCOPED_TRACE(c.mib);
        EXPECT_EQ(megabytes(static_cast<std::uint64_t>(c.mib * 1048576)), c.want);
    }
}

TEST(ActivityTexts, DetailLineJoinsTheCountAndTheDetail) {
    auto with = [](TaskInfo t, std::string detail, bool cancelling = false) {
        t.detail = std::move(detail);
        t.cancelling = cancelling;
        return t;
    };
    struct Case {
        const char* name;
        TaskInfo task;
        std::string want;
    };
    // The dot stands only between two non-empty parts; a total of 0 gives an empty count and
    // leaves the detail alone. Stopping replaces the whole line, count and file name included.
    const Case cases[] = {
        {"count_only", task(1, 3, 12), "3 of 12"},
        {"both", with(task(1, 3, 12), "IMG_0042.CR3"), "3 of 12 · IMG_0042.CR3"},
        {"unknown_total_detail_only", with(task(1, 3, 0), "Looking for files"), "Looking for files"},
        {"nothing", task(1), ""},
        {"stopping", with(task(1, 3, 12), "IMG_0042.CR3", true), "Stopping…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail_line(c.task), c.want);
    }
}

TEST(ActivityBar, UnknownTotalSweepsASegmentAcrossOnceEveryTurn) {
    // Segment 78.6 points; f = fraction of 0.7 t; it starts at (262 + 78.6) f − 78.6.
    struct Case {
        double seconds;
        std::optional<std::pair<float, float>> want;
    };
    // At 0.5 s, f = 0.35: the start is 340.6 × 0.35 − 78.6 = 40.61 and the end is 78.6 further on,
    // at 119.21. At f = 0.1 the start is −44.54 and is clipped to 0; at f = 0.95 the end is 323.57
    // and is clipped to 262. At f = 0 the segment ends right on the left edge, so nothing is left
    // to draw.
    const Case cases[] = {
        {0.0, std::nullopt},                                  // wholly left of the strip
        {0.1 / 0.7, std::pair{0.0f, 34.06f}},                 // coming in, clipped at the left
        {0.5, std::pair{40.61f, 119.21f}},
        {0.95 / 0.7, std::pair{244.97f, 262.0f}},             // going out, clipped at the right
        {1 / 0.7 + 0.5, std::pair{40.61f, 119.21f}},          // the next turn repeats it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto got = sweep(0, WIDTH, c.seconds);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->first, c.want->first, 0.01);
        EXPECT_NEAR(got->second, c.want->second, 0.01);
    }
}

TEST(ActivityBar, FillsByTheShareDoneAndNeverPastTheEnd) {
    const theme::Tokens tokens = theme::Tokens::for_kind(theme::ThemeKind::Charcoal);
    Frames f;
    struct Case {
        const char* name;
        TaskInfo task;
        std::optional<float> right;  // of the accent fill, from the strip's left
    };
    // The strip starts at x = 10. A quarter of 262 is 65.5, so that fill ends at 75.5; 9 of 4 is
    // held at the full width and ends at 272. With nothing done no accent vertex is painted, hence
    // nullopt.
    const Case cases[] = {
        {"a_quarter", task(1, 1, 4), WIDTH / 4},
        {"done_above_total", task(1, 9, 4), WIDTH},
        {"nothing_done", task(1, 0, 4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.frame([&](kit::Ui& ui) { bar(ui, tokens, c.task, WIDTH); });
        const auto fill = f.painted(tokens.accent);
        ASSERT_EQ(fill.has_value(), c.right.has_value());
        if (!fill) continue;
        EXPECT_NEAR(fill->first, 10, 0.6);
        EXPECT_NEAR(fill->second, 10 + *c.right, 0.6);
    }
    // The sweeping segment at the clock's time.
    f.frame([&](kit::Ui& ui) { bar(ui, tokens, task(1), WIDTH); }, {}, 0.5);
    // A total of 0 switches bar() from filling to sweeping, and the time comes from the kit's
    // clock. The expected ends are sweep()'s values for 0.5 s, moved right by the strip's 10.
    const auto segment = f.painted(tokens.accent);
    ASSERT_TRUE(segment);
    EXPECT_NEAR(segment->first, 10 + 40.61, 0.6);
    EXPECT_NEAR(segment->second, 10 + 119.21, 0.6);
}

TEST(ActivityRow, AStoppingTaskHasNoCancelAGreyBarAndSaysSo) {
    const theme::Tokens tokens = theme::Tokens::for_kind(theme::ThemeKind::Charcoal);
    Frames f;
    // cancellable stays true, so it is cancelling alone that removes the button and turns the
    // accent bar into text_weak.
    TaskInfo stopping = task(7, 2, 4);
    stopping.cancelling = true;
    f.frame([&](kit::Ui& ui) { (void)row(ui, tokens, stopping, WIDTH); });
    EXPECT_TRUE(f.has("activity:row:7"));
    EXPECT_FALSE(f.has("activity:cancel:7"));
    EXPECT_FALSE(f.painted(tokens.accent));
    const auto grey = f.painted(tokens.text_weak);
    ASSERT_TRUE(grey);
    EXPECT_NEAR(grey->first, 10, 0.6);  // the bar, half full, and the "Stopping…" line
    f.frame([&](kit::Ui& ui) { (void)row(ui, tokens, stopping, WIDTH); });
    EXPECT_TRUE(f.labelled("Cancel") == nullptr);

    // Not cancellable at all: no button either; a running one offers it with its hover text.
    TaskInfo fixed = task(8, 1, 4);
    fixed.cancellable = false;
    f.frame([&](kit::Ui& ui) {
        (void)row(ui, tokens, fixed, WIDTH);
        (void)row(ui, tokens, task(9, 1, 4), WIDTH);
    });
    EXPECT_FALSE(f.has("activity:cancel:8"));
    ASSERT_TRUE(f.has("activity:cancel:9"));
    const kit::Rect cancel = widgets::find(f.registry, "activity:cancel:9")->rect;
    EXPECT_FLOAT_EQ(cancel.width(), 16);
    EXPECT_NEAR(cancel.max.x, 10 + WIDTH, 0.01) << "the button ends at the row's right edge";
}

// What a popup test carries from one frame to the next. The test sets tasks and expanded; outcome
// is overwritten by each draw, so it tells only about the latest frame.
struct BodyRun {
    std::vector<TaskInfo> tasks;
    bool expanded = false;
    BodyOutcome outcome;
};

void draw_body(Frames& f, BodyRun& run, std::vector<shell::Event> events = {}) {
    const theme::Tokens tokens = theme::Tokens::for_kind(theme::ThemeKind::Charcoal);
    // Worked out afresh for each frame, so a change to the tasks or to expanded shows at the next
    // draw_body().
    const Shown view = shown(run.tasks, run.expanded);
    f.frame([&](kit::Ui& ui) { run.outcome = body(ui, tokens, view.rows, view.hidden, run.expanded, view.listed, 600); },
            std::move(events));
}

TEST(ActivityPopup, FiveTasksShowThreeAndAMoreLinkThenAllAndShowLess) {
    Frames f;
    BodyRun run;
    for (std::uint64_t id = 1; id <= 5; ++id) run.tasks.push_back(task(id, id, 10));
    draw_body(f, run);
    draw_body(f, run);
    for (std::uint64_t id = 1; id <= 5; ++id) EXPECT_EQ(f.has(fmt::format("activity:row:{}", id)), id <= 3) << id;
    ASSERT_TRUE(f.has("activity:more"));
    ASSERT_NE(f.labelled("+2 more"), nullptr);
    EXPECT_EQ(widgets::find(f.registry, "activity:more")->rect.min.x, 10);
    // The click aims at the link's place in the frame just drawn. toggle is only a request:
    // run.expanded is still false afterwards, and the test sets it by hand below.
    draw_body(f, run, f.click("activity:more"));
    EXPECT_TRUE(run.outcome.toggle);
    EXPECT_FALSE(run.outcome.cancel);

    run.expanded = true;
    draw_body(f, run);
    draw_body(f, run);
    for (std::uint64_t id = 1; id <= 5; ++id) EXPECT_TRUE(f.has(fmt::format("activity:row:{}", id))) << id;
    EXPECT_NE(f.labelled("Show less"), nullptr);
    EXPECT_FALSE(run.outcome.toggle);

    // Rows stand 6 points apart beyond the 3-point spacing.
    const kit::Rect first = widgets::find(f.registry, "activity:row:1")->rect;
    const kit::Rect second = widgets::find(f.registry, "activity:row:2")->rect;
    EXPECT_NEAR(second.min.y - first.max.y, 9, 0.01);
    EXPECT_FLOAT_EQ(first.width(), WIDTH);
}

TEST(ActivityPopup, ThreeTasksHaveNoLinkAndAYoungOneWaits) {
    Frames f;
    BodyRun run;
    for (std::uint64_t id = 1; id <= 3; ++id) run.tasks.push_back(task(id));
    for (const bool expanded : {false, true}) {
        run.expanded = expanded;
        draw_body(f, run);
        EXPECT_FALSE(f.has("activity:more")) << expanded;
    }
    run.expanded = false;
    TaskInfo young = task(4);
    // At 400 ms the task is not listed, so it does not count as hidden either: three rows and no
    // link. At 500 ms, the limit itself, four are listed, three shown and one hidden.
    young.age_ms = 400;
    run.tasks.push_back(young);
    draw_body(f, run);
    EXPECT_FALSE(f.has("activity:row:4"));
    EXPECT_FALSE(f.has("activity:more"));
    run.tasks.back().age_ms = 500;
    draw_body(f, run);
    EXPECT_TRUE(f.has("activity:more")) << "listed at 500 ms: the fourth is hidden behind the link";
    EXPECT_NE(f.labelled("+1 more"), nullptr);
}

TEST(ActivityPopup, AClickedCancelHandsBackThatTask) {
    Frames f;
    BodyRun run;
    // The ids 10, 20 and 30 differ from the rows' positions, so handing back an index in place of
    // the id would fail.
    for (std::uint64_t id = 1; id <= 3; ++id) run.tasks.push_back(task(id * 10, 1, 3));
    draw_body(f, run);
    draw_body(f, run, f.click("activity:cancel:20"));
    ASSERT_TRUE(run.outcome.cancel);
    EXPECT_EQ(*run.outcome.cancel, 20u);
    EXPECT_TRUE(f.has("activity:cancel:20")) << "the row stays as it was until the task says it is stopping";
    // The next frame has no events and reports nothing: one click gives one cancel request.
    draw_body(f, run);
    EXPECT_FALSE(run.outcome.cancel);
}

}  // namespace
}  // namespace zorva::ui::panels::activity
