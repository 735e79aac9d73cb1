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
// Counters: p50_cpu_ms and p99_cpu_ms of the frames' CPU time on the UI thread (the
// thumbnails it asks for render on other threads).
//
//   build/libs/ui/bench_print_view
#include <benchmark/benchmark.h>

#include <vector>

#include "dialog_host_frames.h"
#include "windowless_gui.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
using namespace zorva::ui;
namespace layout = print::layout;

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
        app.state().dialog = state::dialogs::Print{};
        bench::dialog_host_frames(st, app, "Print");
    }
}

BENCHMARK(print_view_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
