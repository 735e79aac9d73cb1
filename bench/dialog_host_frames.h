#pragma once
// The dialog host's frames over the application's open dialog, in the window-less GUI context
// of windowless_gui.h: five frames for the window to measure its body, then one frame a
// benchmark iteration, each timed by the processor time of the UI thread (work handed to other
// threads, such as thumbnails, is not counted, nor is time other programs take). Counters:
// p50_cpu_ms and p99_cpu_ms, the median and the 99th percentile of those frames.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/state.h"

namespace zorva::bench {

inline double ui_thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs the benchmark's frames; an error names `dialog` when it closed on the way.
inline void dialog_host_frames(benchmark::State& st, ui::ZorvaApp& app, const char* dialog) {
    double time = 0;
    const auto frame = [&] {
        app.kit().begin_frame({}, time += 1.0 / 60);
        ImGui::NewFrame();
        ui::panels::dialogs::show(app);
        ImGui::Render();
        app.kit().end_frame();
    };
    for (int i = 0; i < 5; ++i) frame();
    std::vector<double> cpu_ms;
    for (auto _ : st) {
        const double started = ui_thread_cpu_ms();
        frame();
        cpu_ms.push_back(ui_thread_cpu_ms() - started);
    }
    std::sort(cpu_ms.begin(), cpu_ms.end());
    if (!cpu_ms.empty()) {
        st.counters["p50_cpu_ms"] = cpu_ms[cpu_ms.size() / 2];
        st.counters["p99_cpu_ms"] = cpu_ms[(cpu_ms.size() - 1) * 99 / 100];
    }
    if (!app.state().dialog) st.SkipWithError((std::string("the ") + dialog + " dialog closed").c_str());
}

}  // namespace zorva::bench
