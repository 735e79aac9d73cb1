#pragma once
// An application object over a small library whose render jobs never finish (each waits until
// the test ends): only the pictures a test puts in place show. The jobs' sizes are recorded as
// the workers take them.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/render_job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"
#include "zorva/ui/render/renderer.h"
#include "shared_glyphs.h"

namespace zorva::ui::testing_support {

struct HeldRenders {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;  // width, height
    bool open = false;

    engine::RenderResult run(std::uint64_t key, catalog::model::PhotoId photo, std::uint64_t stamp, std::uint64_t w,
                             std::uint64_t h) {
        std::unique_lock lock(mutex);
        sizes.emplace_back(w, h);
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        engine::RenderResult r;
        r.key = key;
        r.photo = photo;
        r.stamp = stamp;
        r.rendered = std::unexpected("the test ended");
        return r;
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // The sizes once `n` jobs started (a bounded wait).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> first(std::size_t n) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return sizes.size() >= n; });
        return sizes;
    }
};

// Photos 1 … n, landscape (odd ids) and portrait in turn, in that order on screen.
inline engine::Session photo_library(std::uint64_t n, std::pair<std::uint32_t, std::uint32_t> wide = {3000, 2000}) {
    engine::Session s;
    for (std::uint64_t id = 1; id <= n; ++id) {
        const bool landscape = id % 2 == 1;
        auto p = catalog::model::Photo::create(
            catalog::model::PhotoId{id}, catalog::model::Source::file("/nowhere/" + std::to_string(id) + ".jpg"),
            std::to_string(id) + ".jpg", "JPG", landscape ? wide.first : wide.second,
            landscape ? wide.second : wide.first, "2026-01-02T03:04:05");
        p.captured = "2026-03-01T10:" + std::string(id / 60 < 10 ? "0" : "") + std::to_string(id / 60) + ":" +
                     std::string(id % 60 < 10 ? "0" : "") + std::to_string(id % 60);
        (void)s.catalog.apply(catalog::ops::AddPhoto{p});
    }
    s.view.sort.key = catalog::query::SortKey::CaptureDate;
    s.view.sort.ascending = true;
    return s;
}

struct HeldApp {
    explicit HeldApp(engine::Session session)
        : app(std::move(session), Services{}), held(std::make_shared<HeldRenders>()) {
        app.fonts = app_fonts();
        app.renderer = render::Renderer(
            6, {[h = held](engine::RenderJob&& j) {
                    return h->run(j.key, j.photo, j.stamp, j.options.width, j.options.height);
                },
                [h = held](engine::QuickJob&& j) { return h->run(j.key, j.photo, j.stamp, 0, 0); }});
        app.renderer.max_texture_side = [] { return std::optional<std::size_t>(16384); };
    }
    ~HeldApp() {
        held->release();
        app.renderer.pool.reset();
    }
    HeldApp(const HeldApp&) = delete;
    HeldApp& operator=(const HeldApp&) = delete;

    ZorvaApp app;
    std::shared_ptr<HeldRenders> held;
};

}  // namespace zorva::ui::testing_support
