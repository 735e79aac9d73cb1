// The missing-file check: the frame shares the live photo records with a detached thread,
// which asks the system about each file (links followed) and counts every failure, whatever
// its reason, as missing. Never joined: a disk that hangs must not hold up quitting.
//
// The records to check are kept between checks and follow the catalog's change log, so a
// recheck of an unchanged library costs the frame nothing and an edit only its photos. The
// thread asks about files folder by folder: one lookup of the folder, then one of each name in
// it, where a full path would walk every folder above the file again.

#include "zorva/ui/panels/left/missing_count.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <span>
#include <string>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "zorva/base/log.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/files/missing.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels::left {

namespace {

// More changed photos than this since the last check: taken afresh from the catalog.
constexpr std::size_t FOLLOW_AT_MOST = 2048;

bool checked_photo(const catalog::model::Photo& photo) { return engine::missing::is_live_file(photo); }

CheckedPhotos all_checked(const catalog::Catalog& catalog) {
    CheckedPhotos out;
    out.reserve(catalog.photos().size());
    for (const auto& [id, photo] : catalog.photos())
        if (checked_photo(*photo)) out.push_back(photo);
    return out;
}

// The records of this check: last check's, changed where the catalog changed since.
std::shared_ptr<CheckedPhotos> photos_to_check(MissingJob& job, const catalog::Catalog& catalog) {
    if (job.photos && job.catalog == catalog.generation()) {
        if (job.generation == catalog.op_count()) return job.photos;
        const auto touched = catalog.touched_since(catalog::ViewStamp{job.catalog, job.generation});
        if (touched && touched->size() <= FOLLOW_AT_MOST) {
            // Changed in place once the last check's thread has let go of it.
            auto next = job.photos.use_count() == 1 ? job.photos : std::make_shared<CheckedPhotos>(*job.photos);
            for (const catalog::PhotoId id : *touched) {
                const auto at = std::lower_bound(next->begin(), next->end(), id,
                                                 [](const auto& p, catalog::PhotoId i) { return p->id < i; });
                catalog::PhotoPtr now = catalog.photo(id);
                const bool checked = now && checked_photo(*now);
                if (at != next->end() && (*at)->id == id) {
                    if (checked)
                        *at = std::move(now);
                    else
                        next->erase(at);
                } else if (checked) {
                    next->insert(at, std::move(now));
                }
            }
            return next;
        }
    }
    return std::make_shared<CheckedPhotos>(all_checked(catalog));
}

// One photo's file: its folder and its name, both views of the recorded path (the name ends it).
struct FolderName {
    std::string_view folder, name;
};

bool fails_at(int folder, std::string_view name) {
    struct stat st {};
    return ::fstatat(folder, name.data(), &st, 0) != 0;
}

// The files of one folder that cannot be found. A folder read whole costs one listing where
// its files would cost a call each; a name the listing lacks, a link or an entry of unknown
// type is asked about all the same, so every answer is the system's own (a folder that ignores
// letter case finds "IMG.JPG" as "img.jpg"). A folder far larger than its share of photos is
// not read: its files are asked about one by one.
std::uint64_t missing_in_folder(std::span<const FolderName> names) {
    const std::string path(names.front().folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int searched = fd >= 0 ? fd : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (searched < 0) return names.size();
    std::uint64_t missing = 0;
    struct stat folder {};
    const bool listed = fd >= 0 && names.size() >= 16 && ::fstat(fd, &folder) == 0 &&
                        static_cast<std::uint64_t>(folder.st_size) / 20 <= 4 * names.size() &&
                        !fails_at(fd, names.front().name);  // one answer says the folder can be searched
    if (!listed) {
        for (const FolderName& n : names) missing += fails_at(searched, n.name);
        ::close(searched);
        return missing;
    }
    std::unordered_set<std::string_view> present;
    std::vector<std::string> held;  // the listing's names, which the set views
    if (DIR* dir = ::fdopendir(::dup(fd))) {
        while (const dirent* entry = ::readdir(dir)) {
            const unsigned char type = entry->d_type;
            if (type == DT_LNK || type == DT_UNKNOWN) continue;  // asked about below
            held.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : held) present.insert(name);
    for (const FolderName& n : names)
        if (!present.contains(n.name)) missing += fails_at(fd, n.name);
    ::close(fd);
    return missing;
}

}  // namespace

std::uint64_t count_missing(const CheckedPhotos& photos) {
    std::uint64_t missing = 0;
    std::vector<FolderName> names;
    names.reserve(photos.size());
    for (const auto& photo : photos) {
        const std::string& path = photo->source.as_file()->path;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size()) {
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) ++missing;
            continue;
        }
        names.push_back({std::string_view(path).substr(0, slash == 0 ? 1 : slash), std::string_view(path).substr(slash + 1)});
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const FolderName& a, const FolderName& b) { return a.folder < b.folder; });
    for (std::size_t i = 0; i < names.size();) {
        std::size_t end = i;
        while (end < names.size() && names[end].folder == names[i].folder) ++end;
        missing += missing_in_folder(std::span(names).subspan(i, end - i));
        i = end;
    }
    return missing;
}

std::uint64_t missing_count(const SidebarScope& scope, kit::Context& ctx) {
    const double now = scope.now;
    const auto& catalog = scope.session.library.catalog;
    MissingJob& job = ctx.get_temp_mut_or<MissingJob>(kit::Id::of("missing-count"), MissingJob{});
    const bool unchanged = job.catalog == catalog.generation() && job.generation == catalog.op_count();
    const bool due = !job.running->load(std::memory_order_acquire) && !(now - job.started < MISSING_RECHECK_SECONDS && unchanged);
    if (due) {
        job.photos = photos_to_check(job, catalog);
        job.running->store(true, std::memory_order_release);
        job.started = now;
        job.catalog = catalog.generation();
        job.generation = catalog.op_count();
        try {
            scope.tasks.tasks.start_thread({}, [photos = std::shared_ptr<const CheckedPhotos>(job.photos), count = job.count,
                                        running = job.running,
                                        wake = scope.tasks.tasks.wake]() {
                count->store(count_missing(*photos), std::memory_order_release);
                running->store(false, std::memory_order_release);
                if (wake) wake();
            });
        } catch (...) {
            base::log::warn("zorva_ui", "the missing-file check could not start a thread");
            job.running->store(false, std::memory_order_release);
        }
    }
    return job.count->load(std::memory_order_acquire);
}

}  // namespace zorva::ui::panels::left
