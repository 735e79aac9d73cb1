#pragma once
// Answers to file-system questions that must never hold a frame back: is this a folder,
// which subfolders does it have, what does an import source hold. Each answer is cached in
// the UI context per (kind, path) and refreshed on a thread of its own ("zorva-fs-list");
// a frame only takes a share of the last answer, never a copy.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Context;
}
namespace zorva::ui::tasks {
class Tasks;
}

namespace zorva::ui::panels::left {

inline constexpr std::string_view FS_LIST_THREAD = "zorva-fs-list";

// One cached answer, shared between the UI context and the job threads, under its mutex.
struct FsSlot;

// Whether a job is due at `now` for a slot in this state: none running, and never started,
// the clock gone back, or the last start `max_age` ago or more. A job that ran longer than
// `max_age` waits as long again after it ended, so a slow listing is not re-read back to back.
struct FsTimes {
    std::optional<double> started, ended;
};
bool fs_due(const FsTimes& times, bool running, double now, double max_age);

using FsValue = std::shared_ptr<const void>;
using FsJob = std::function<FsValue(const std::string& path)>;

// The untyped cache behind `fs_cached`: `now` is the UI input time in seconds.
FsValue fs_cached_value(tasks::Tasks& tasks, kit::Context& ctx, std::string_view kind, std::string_view path,
                        FsJob job, double max_age, double now);

// The last answer for (kind, path), null before the first one; starts `job` on its own thread
// when a refresh is due. A throwing job keeps the old answer.
template <class T, class Job>
std::shared_ptr<const T> fs_cached(tasks::Tasks& tasks, kit::Context& ctx, std::string_view kind, std::string_view path,
                                   Job job, double max_age, double now) {
    FsJob erased = [job = std::move(job)](const std::string& p) -> FsValue {
        return std::make_shared<const T>(job(p));
    };
    return std::static_pointer_cast<const T>(fs_cached_value(tasks, ctx, kind, path, std::move(erased), max_age, now));
}

// Whether `path` is a folder, as last found (kind "is-dir", asked again after 5 s); false
// until the first answer.
bool fs_is_dir(const SidebarScope& scope, kit::Context& ctx, const std::string& path);

}  // namespace zorva::ui::panels::left
