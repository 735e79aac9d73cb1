// "recently-deleted.pending": the files an emptying of Recently Deleted checked, from before
// the catalog lets their photos go until the files are gone, and the deletion finished from it
// at the next opening.

#include "trash_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library/log_target.h"
#include "zorva/base/log.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::cmd::trash {

namespace fs = std::filesystem;
using nlohmann::json;

// The field names here are the ones parse_record looks up, so the two must change together. Photo
// ids are written as plain numbers.
std::string record_json(const std::vector<CheckedFile>& files) {
    json list = json::array();
    for (const auto& f : files) {
        json photos = json::array();
        for (const auto id : f.photos) photos.push_back(id.value);
        list.push_back({{"path", f.path},
                        {"photos", std::move(photos)},
                        {"size", f.size},
                        {"inode", f.inode},
                        {"modifiedNs", f.modified_ns},
                        {"sidecars", f.sidecars}});
    }
    return zorva::json::dump_text_replacing(json{{"files", std::move(list)}}) + "\n";
}

// Only a document without a "files" array is an error. Inside it, an entry without a text path is
// skipped, and ids or sidecars of the wrong type are dropped while the rest of the entry is kept.
std::expected<std::vector<CheckedFile>, std::string> parse_record(std::string_view text) {
    const auto doc = zorva::json::parse_text_or_discarded(text);
    if (!doc.is_object() || !doc.contains("files") || !doc["files"].is_array())
        return std::unexpected(std::string("not the record of an emptying of Recently Deleted"));
    std::vector<CheckedFile> out;
    for (const auto& f : doc["files"]) {
        if (!f.is_object() || !f.contains("path") || !f["path"].is_string()) continue;
        CheckedFile file;
        file.path = f["path"].get<std::string>();
        if (f.contains("photos") && f["photos"].is_array())
            for (const auto& id : f["photos"])
                if (id.is_number_unsigned()) file.photos.push_back(catalog::model::PhotoId{id.get<std::uint64_t>()});
        // A number missing from the record becomes 0. still_checked then compares that 0 with the
        // file's real value, so a file with a nonzero inode number is left alone when its inode
        // wasn't recorded.
        file.size = f.value("size", std::uint64_t{0});
        file.inode = f.value("inode", std::uint64_t{0});
        file.modified_ns = f.value("modifiedNs", std::int64_t{0});
        if (f.contains("sidecars") && f["sidecars"].is_array())
            for (const auto& s : f["sidecars"])
                if (s.is_string()) file.sidecars.push_back(s.get<std::string>());
        out.push_back(std::move(file));
    }
    return out;
}

fsx::IoResult<void> write_record(const fs::path& library_folder, const std::vector<CheckedFile>& files) {
    // A failure goes back to the caller; empty() then stops before the catalog has changed.
    return fsx::replace(library_folder / RECORD_FILE, record_json(files));
}

void remove_record(const fs::path& library_folder) {
    std::error_code ec;
    // A record that is already absent is no error: remove returns false with `ec` clear, and the
    // folder is still synced. Only a real failure is logged, and it is not passed on to the
    // caller.
    if (!fs::remove(library_folder / RECORD_FILE, ec) && ec) {
        base::log::warn(LIBRARY_LOG, fmt::format("library: {} could not be removed: {}",
                                                 (library_folder / RECORD_FILE).string(), ec.message()));
        return;
    }
    (void)fsx::sync_folder(library_folder);
}

bool still_checked(const CheckedFile& file, const struct stat& now) {
    // An edit in place keeps the inode but moves the modification time, and a file renamed over
    // the path normally brings another inode. The time is counted in nanoseconds, so 2 s and 5 ns
    // give 2000000005; check() builds `modified_ns` by the same formula, and the two must stay
    // equal.
    return S_ISREG(now.st_mode) && static_cast<std::uint64_t>(now.st_ino) == file.inode &&
           static_cast<std::uint64_t>(now.st_size) == file.size &&
           now.st_mtim.tv_sec * 1'000'000'000LL + now.st_mtim.tv_nsec == file.modified_ns;
}

// Needs the catalog already loaded, since a photo's absence from it is what allows its file to be
// deleted. Without persistent storage or a record there is nothing to do.
void finish_interrupted(Session& s) {
    if (!s.library.storage || !s.library.storage->persistent) return;
    const fs::path folder = s.library.storage->folder;
    const fs::path record = folder / RECORD_FILE;
    std::error_code ec;
    if (!fs::exists(record, ec)) return;
    std::string text;
    {
        std::ifstream in(record, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto files = parse_record(text);
    if (!files) {
        // The warning is logged and also kept with the storage. The record stays on disk, so the
        // next opening meets it again.
        const auto warning = fmt::format("{}: {}; it was left as it is", record.string(), files.error());
        base::log::warn(LIBRARY_LOG, warning);
        s.library.storage->warnings.push_back(warning);
        return;
    }
    const auto& calls = s.file_calls;
    std::size_t deleted = 0;
    for (const auto& file : *files) {
        // A photo still in the catalog: the emptying stopped before letting it go, and its
        // file was never touched.
        if (std::any_of(file.photos.begin(), file.photos.end(),
                        [&](auto id) { return s.library.catalog.find_photo(id) != nullptr; }))
            continue;
        struct stat now {};
        const bool there = calls.stat(file.path, now, true) == 0;
        // ENOENT passes on: the file may have been deleted just before the process stopped, with
        // its sidecars still to go. With any other error the file's state is unknown, so it and
        // its sidecars are left.
        if (!there && errno != ENOENT) {
            base::log::warn(LIBRARY_LOG, fmt::format("library: {} was left: {}", file.path,
                                                     call_error(errno, file.path).message()));
            continue;
        }
        if (there) {
            if (!still_checked(file, now)) {
                base::log::warn(LIBRARY_LOG, fmt::format("library: {} was left: another file now has its name", file.path));
                continue;
            }
            if (calls.unlink(file.path) != 0) {
                base::log::warn(LIBRARY_LOG, fmt::format("library: {} could not be deleted: {}", file.path,
                                                         call_error(errno, file.path).message()));
                continue;
            }
            ++deleted;
        }
        // Reached only when the photo's file is gone, now or earlier, so a file that was left
        // keeps its sidecars. Failures are ignored, as a sidecar may never have existed.
        for (const auto& sidecar : file.sidecars) (void)calls.unlink(sidecar);
    }
    if (deleted > 0)
        base::log::info(LIBRARY_LOG, fmt::format("library: the interrupted emptying of Recently Deleted deleted {} more "
                                                 "file(s)",
                                                 deleted));
    // The record goes even when some files were left with a warning, so those are not tried again
    // at later openings.
    remove_record(folder);
}

}  // namespace zorva::engine::cmd::trash
