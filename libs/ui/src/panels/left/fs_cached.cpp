// The cache of file-system answers: one shared slot per (kind, path) in the UI context, a
// detached thread per refresh that writes its answer under the slot's mutex and wakes the UI.
// Threads are never joined: a listing hung on a network mount must not hold up quitting.

#include "zorva/ui/panels/left/fs_cached.h"

#include <exception>
#include <mutex>
#include <utility>

#include "zorva/base/log.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui::panels::left {

struct FsSlot {
    std::mutex mutex;
    bool running = false;
    bool finished = false;  // a job ended since the UI last looked: its end is stamped then
    FsTimes times;
    FsValue value;
};

namespace {

using SharedSlot = std::shared_ptr<FsSlot>;

kit::Id slot_id(std::string_view kind, std::string_view path) {
    return kit::Id::of("fs-cached").with(kind).with(path);
}

void finish(FsSlot& slot, FsValue value) {
    const std::lock_guard lock(slot.mutex);
    if (value) slot.value = std::move(value);
    slot.running = false;
    slot.finished = true;
}

}  // namespace

bool fs_due(const FsTimes& times, bool running, double now, double max_age) {
    if (running) return false;
    if (!times.started || now < *times.started) return true;
    if (now - *times.started < max_age) return false;
    if (!times.ended || now < *times.ended) return true;
    const double took = *times.ended - *times.started;
    return took <= max_age || now - *times.ended >= took;
}

FsValue fs_cached_value(tasks::Tasks& tasks, kit::Context& ctx, std::string_view kind, std::string_view path,
                        FsJob job, double max_age, double now) {
    SharedSlot& held = ctx.get_temp_mut_or<SharedSlot>(slot_id(kind, path), nullptr);
    if (!held) held = std::make_shared<FsSlot>();
    const SharedSlot slot = held;
    bool due = false;
    std::optional<double> before;
    FsValue value;
    {
        const std::lock_guard lock(slot->mutex);
        if (std::exchange(slot->finished, false)) slot->times.ended = now;
        due = fs_due(slot->times, slot->running, now, max_age);
        if (due) {
            slot->running = true;
            before = std::exchange(slot->times.started, now);
        }
        value = slot->value;
    }
    if (!due) return value;
    try {
        tasks.start_thread(std::string(FS_LIST_THREAD),
                           [slot, job = std::move(job), path = std::string(path), wake = tasks.wake]() mutable {
                               FsValue answer;
                               try {
                                   answer = job(path);
                               } catch (const std::exception& e) {
                                   base::log::warn("zorva_ui", std::string("file listing failed: ") + e.what());
                               } catch (...) {
                                   base::log::warn("zorva_ui", "file listing failed");
                               }
                               finish(*slot, std::move(answer));
                               if (wake) wake();
                           });
    } catch (...) {
        // As if never started, so that the next frame tries again.
        base::log::warn("zorva_ui", "file listing could not start a thread");
        const std::lock_guard lock(slot->mutex);
        slot->running = false;
        slot->times.started = before;
    }
    return value;
}

}  // namespace zorva::ui::panels::left
