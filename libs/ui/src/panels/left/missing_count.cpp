// The missing-file check: the frame shares the live photo records with a detached thread,
// which asks the system about each file (links followed) and counts every failure, whatever
// its reason, as missing. Never joined: a disk that hangs must not hold up quitting.

#include "zorva/ui/panels/left/missing_count.h"

#include <sys/stat.h>

#include <vector>

#include "zorva/base/log.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/missing.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"

namespace zorva::ui::panels::left {

namespace {

// The photos whose files are checked: a file of their own, not deleted, not Local.
std::vector<catalog::PhotoPtr> checked_photos(const catalog::Catalog& catalog) {
    std::vector<catalog::PhotoPtr> out;
    out.reserve(catalog.photos().size());
    for (const auto& [id, photo] : catalog.photos())
        if (engine::missing::is_live_file(*photo)) out.push_back(photo);
    return out;
}

std::uint64_t count_missing(const std::vector<catalog::PhotoPtr>& photos) {
    std::uint64_t missing = 0;
    for (const auto& photo : photos) {
        struct stat st {};
        if (::stat(photo->source.as_file()->path.c_str(), &st) != 0) ++missing;
    }
    return missing;
}

}  // namespace

std::uint64_t missing_count(ZorvaApp& app, kit::Context& ctx) {
    const double now = app.input_time();
    const auto& catalog = app.session.library.catalog;
    const kit::Id id = kit::Id::of("missing-count");
    MissingJob job = ctx.get_temp<MissingJob>(id) ? *ctx.get_temp<MissingJob>(id) : MissingJob{};
    const bool unchanged = job.catalog == catalog.generation() && job.generation == catalog.op_count();
    const bool due = !job.running->load(std::memory_order_acquire) && !(now - job.started < MISSING_RECHECK_SECONDS && unchanged);
    if (due) {
        std::vector<catalog::PhotoPtr> photos = checked_photos(catalog);
        job.running->store(true, std::memory_order_release);
        job.started = now;
        job.catalog = catalog.generation();
        job.generation = catalog.op_count();
        try {
            app.tasks.start_thread({}, [photos = std::move(photos), count = job.count, running = job.running,
                                        wake = app.tasks.wake]() {
                count->store(count_missing(photos), std::memory_order_release);
                running->store(false, std::memory_order_release);
                if (wake) wake();
            });
        } catch (...) {
            base::log::warn("zorva_ui", "the missing-file check could not start a thread");
            job.running->store(false, std::memory_order_release);
        }
        ctx.insert_temp(id, job);
    }
    return job.count->load(std::memory_order_acquire);
}

}  // namespace zorva::ui::panels::left
