// One frame of the Print dialog, its settings column beside the preview, in a GUI context
// without a window (so without textures: every picture is the grey stand-in a missing
// thumbnail shows, and its thumbnail is asked for again, as on a frame before the thumbnails
// arrive):
//
//   print_view_frame/0   a custom package of 50 cells, each with its own photo
//   print_view_frame/1   a 20 x 20 contact sheet of 400 photos
//
// Target: p99 CPU time at most 4 ms, a quarter of a 60 Hz frame.
//
// The counter p99_cpu_ms is the 99th percentile of the frames' CPU time on the UI thread.
//
//   build/libs/ui/bench_print_view
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <algorithm>
#include <time.h>
#include <vector>

#include "windowless_gui.h"
#include "zorva/engine/demo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
using namespace zorva::ui;
namespace layout = engine::print::layout;

// The UI thread's own CPU time: the thumbnails it asks for render on other threads.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
}

void print_view_frame(benchmark::State& st) {
    const bench::WindowlessGui gui;
    {
        engine::Session session;
        engine::demo::load(session);
        const auto photos = session.visible_cloned();
        auto& l = session.print_settings.layout;
        if (st.range(0) == 0) {
            l.style = layout::Style::CustomPackage;
            for (std::uint32_t i = 0; i < 50; ++i)
                l.cells.push_back({i + 1, 0, {0.3 + 0.8 * (i % 10), 0.3 + 2.0 * (i / 10), 0.7, 1.8},
                                   photos[i % photos.size()]});
            l.next_id = 51;
        } else {
            l.style = layout::Style::ContactSheet;
            l.grid = {20, 20, 0.02, 0.02, false};
            session.print_settings.guides.show_page_grid = true;
            session.print_settings.page.crop_marks = true;
            std::vector<catalog::model::PhotoId> chosen;
            for (std::size_t i = 0; i < 400; ++i) chosen.push_back(photos[i % photos.size()]);
            // The demo's photos over and over: the sheet places every id it is given.
            session.library.view.selection = chosen;
        }
        ZorvaApp app(std::move(session), Services{});
        app.state.dialog = state::dialogs::Print{};
        double time = 0;
        const auto frame = [&] {
            app.kit->begin_frame({}, time += 1.0 / 60);
            ImGui::NewFrame();
            panels::dialogs::show(app);
            ImGui::Render();
            app.kit->end_frame();
        };
        for (int i = 0; i < 5; ++i) frame();
        std::vector<double> cpu_ms;
        for (auto _ : st) {
            const double started = thread_cpu_ms();
            frame();
            cpu_ms.push_back(thread_cpu_ms() - started);
        }
        std::sort(cpu_ms.begin(), cpu_ms.end());
        if (!cpu_ms.empty()) st.counters["p99_cpu_ms"] = cpu_ms[(cpu_ms.size() - 1) * 99 / 100];
        if (!app.state.dialog) st.SkipWithError("the Print dialog closed");
    }
}

BENCHMARK(print_view_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
