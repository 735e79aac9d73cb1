// An import's record read back at opening: for every file it lists, the photo in the library
// keeps its copy (and a move's original, still there, goes now), and a copy or new name the
// library never took is removed, but only while the original beside it holds the same bytes.

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/fsx/sweep.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/import/record/record.h"
#include "zorva/engine/import/record/recovery.h"
#include "zorva/engine/session.h"

namespace zorva::engine::import {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view RECOVERY_LOG = "zorva_engine::import";

std::string path_shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// `name` is `wanted` or a numbered form of it, "{stem}-{n}{ext}", as the import names copies.
bool numbered_from(std::string_view name, std::string_view wanted) {
    if (name == wanted) return true;
    std::string_view stem = wanted, ext;
    // A dot in first place starts a hidden name, not an extension, so ".jpg" is all stem. For
    // "IMG_1.JPG" the stem is "IMG_1" and the extension ".JPG".
    if (const auto dot = wanted.rfind('.'); dot != std::string_view::npos && dot != 0) {
        stem = wanted.substr(0, dot);
        ext = wanted.substr(dot);
    }
    // The length test comes first: it leaves room for at least one digit and keeps both the index
    // below and `digits.front()` within bounds. "IMG_1-2.JPG" has 11 characters against 5 + 1 + 4
    // = 10, so it passes with "2" as its digits.
    if (name.size() <= stem.size() + 1 + ext.size() || !name.starts_with(stem) || !name.ends_with(ext) ||
        name[stem.size()] != '-')
        return false;
    const auto digits = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - ext.size());
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The number must fill the whole gap and have no leading zero: "IMG_1-2b.JPG" and
    // "IMG_1-02.JPG" are other files' names, and so is one whose number overflows.
    return ec == std::errc{} && end == digits.data() + digits.size() && digits.front() != '0' && n >= 1 &&
           n <= import_move::MOST_SUFFIX;
}

// Works through one record: the constructor indexes the catalog by path, settle() is called for
// each noted file, and the counts go straight into `out_`. It holds references only, so session,
// record and result must outlive it.
class Settler {
public:
    Settler(const Session& s, const RecordText& record, Interrupted& out)
        : calls_(s.file_calls), record_(record), out_(out) {
        for (const auto& [id, photo] : s.library.catalog.photos()) {
            // Deleted photos are not counted but are still indexed by path below, so a file that a
            // deleted photo refers to is not taken back.
            if (photo->imported == record.time && !photo->deleted) ++out_.photos;
            if (const auto* file = photo->source.as_file()) by_path_.emplace(file->path, photo.get());
        }
    }

    void settle(const NotedFile& noted) {
        const fs::path from(noted.from), folder(noted.folder);
        std::vector<fs::path> candidates;
        for (const auto& name : listing(folder))
            if (numbered_from(name, noted.name)) candidates.push_back(folder / name);
        // All candidates are checked for a photo of this import before any is removed. The copy
        // may have been numbered, with "a.jpg" an older file and "a-1.jpg" the imported one, and
        // once it is found the rest are left alone.
        for (const auto& candidate : candidates) {
            const auto held = by_path_.find(path_shown(candidate));
            if (held == by_path_.end() || !ours(*held->second, noted)) continue;
            if (record_.move) finish_move(from, candidate);
            return;
        }
        for (const auto& candidate : candidates)
            if (!by_path_.contains(path_shown(candidate))) take_back(from, candidate);
    }

private:
    // The photo came in with this file: the same import, and the content probed, when known.
    bool ours(const catalog::model::Photo& photo, const NotedFile& noted) const {
        if (photo.imported != record_.time) return false;
        // Without a hash on both sides the import time alone decides.
        if (!noted.hash || !photo.content_hash) return true;
        // Only the part before a ':' is compared, so "abc:1" and "abc:2" count as the same
        // content; a hash without a ':' is compared whole.
        const auto stored = [](std::string_view hash) { return hash.substr(0, hash.find(':')); };
        return stored(*photo.content_hash) == stored(*noted.hash);
    }

    // The folder's names once its crash leftovers (temporary copies) are gone.
    const std::vector<std::string>& listing(const fs::path& folder) {
        // Each folder is swept and listed once per record, however many files went into it. If
        // listing fails the empty entry stays, and files noted there have no candidates: nothing
        // is finished or removed.
        auto [it, fresh] = listed_.try_emplace(folder.native());
        if (fresh) {
            (void)fsx::sweep_stale(folder, calls_);
            if (auto names = calls_.list(folder)) it->second = std::move(*names);
        }
        return it->second;
    }

    bool same_file(const fs::path& a, const fs::path& b) const {
        struct stat sa {}, sb {};
        // Same device and inode means two names of one file, as with a hard link. Links are
        // followed, and a failed stat counts as not the same.
        return calls_.stat(a, sa, true) == 0 && calls_.stat(b, sb, true) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }
    bool same_bytes(const fs::path& a, const fs::path& b) const {
        const auto equal = import_move::same_bytes(a, b, calls_);
        // A comparison that could not be made counts as different, so a read error never leads to
        // a removal.
        return equal && *equal;
    }
    bool exists(const fs::path& path) const {
        struct stat st {};
        // Links are not followed, so a link whose target is gone still counts as existing.
        return calls_.stat(path, st, false) == 0;
    }
    void keep(const fs::path& path, std::string_view why) {
        ++out_.kept;
        base::log::warn(RECOVERY_LOG, fmt::format("import: after the interrupted import, {} stays: {}", path_shown(path), why));
    }

    // The photo is in the library: a move whose original is still there is finished.
    void finish_move(const fs::path& from, const fs::path& to) {
        import_move::Placed placed{from, to, {}};
        for (const auto& [sidecar, by_stem] : import_move::sidecars_of(from, calls_)) {
            const fs::path beside = import_move::sidecar_beside(to, sidecar, by_stem);
            // Only sidecars that already have a counterpart beside the new file are handed on.
            if (exists(beside)) placed.sidecars.push_back({sidecar, beside, false, by_stem});
        }
        std::vector<import_move::KeptSidecar> kept;
        // If the interrupted move had already removed the original, only its sidecars are left to
        // finish, and `finished` is not raised.
        if (exists(from)) {
            auto finished = import_move::finish(placed, calls_);
            if (!finished) return keep(from, finished.error().message);
            ++out_.finished;
            kept = std::move(*finished);
        } else {
            kept = import_move::finish_sidecars(placed, calls_);
        }
        for (const auto& [path, why] : kept) keep(path, why);
    }

    // Not in the library: the copy goes while the original holds its bytes; a moved photo's
    // sidecars placed beside it go with it.
    void take_back(const fs::path& from, const fs::path& copy) {
        // When both paths are one file, removing the copy's name leaves the original's in place,
        // so there are no bytes to compare.
        const bool linked = same_file(from, copy);
        if (!linked) {
            // With the original gone this copy may be the last one, so it stays and is counted as
            // kept.
            if (!exists(from)) return keep(copy, "its original is gone");
            if (!same_bytes(from, copy)) return;  // another file of the same name
        }
        // Sidecars go before the photo: settle() finds its work through the photo's name, so if
        // this stops halfway the next opening still has a candidate to start from.
        if (record_.move)
            for (const auto& [sidecar, by_stem] : import_move::sidecars_of(from, calls_)) {
                const fs::path beside = import_move::sidecar_beside(copy, sidecar, by_stem);
                // A sidecar beside the copy goes only if it is the original's own file or, when
                // the photo was really copied, holds the same bytes. One edited since then stays.
                if (exists(beside) && (same_file(sidecar, beside) || (!linked && same_bytes(sidecar, beside))))
                    (void)calls_.unlink(beside);
            }
        if (calls_.unlink(copy) != 0) return keep(copy, call_error(errno, copy).message());
        ++out_.taken_back;
        touched_.insert(copy.parent_path().native());
    }

public:
    // The folders whose copies went reach the disk once, at the end.
    ~Settler() {
        for (const auto& folder : touched_) (void)sync_folder(calls_, fs::path(folder));
    }

private:

    const FileCalls& calls_;
    const RecordText& record_;
    Interrupted& out_;
    // Points into the session's catalog, which must not change while the Settler lives.
    std::unordered_map<std::string, const catalog::model::Photo*> by_path_;
    std::map<std::string, std::vector<std::string>> listed_;
    std::set<std::string> touched_;
};

}  // namespace

std::vector<Interrupted> recover_interrupted(Session& s) {
    std::vector<Interrupted> out;
    if (!s.library.storage || !s.library.storage->persistent) return out;
    auto& storage = *s.library.storage;
    // The paths are gathered before any record is handled, since records are removed below and the
    // folder should not change while it is being walked. Sorting gives a fixed order, as directory
    // order is arbitrary.
    std::vector<fs::path> records;
    std::error_code ec;
    for (fs::directory_iterator it(storage.folder, ec), end; !ec && it != end; it.increment(ec))
        if (is_record_name(it->path().filename().native())) records.push_back(it->path());
    std::sort(records.begin(), records.end());
    for (const auto& path : records) {
        std::string text;
        {
            std::ifstream in(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        // A record that cannot be opened reads as empty text and is refused here like a damaged
        // one. The file stays, so the warning returns at the next opening.
        auto record = parse_record(text);
        if (!record) {
            const auto warning = fmt::format("{}: {}; it was left as it is", path_shown(path), record.error().message);
            base::log::warn(RECOVERY_LOG, warning);
            storage.warnings.push_back(warning);
            continue;
        }
        // The Settler counts into this element by reference; nothing may be added to `out` until
        // this round ends.
        Interrupted& one = out.emplace_back();
        one.sources = record->sources;
        one.time = record->time;
        one.move = record->move;
        Settler settler(s, *record, one);
        for (const auto& noted : record->files) settler.settle(noted);
        base::log::info(RECOVERY_LOG,
                        fmt::format("import: the import of {} started {} was interrupted: {} photo(s) in the library, "
                                    "{} cop(ies) taken back, {} move(s) finished, {} file(s) left as they were",
                                    record->sources.empty() ? std::string("?") : record->sources.front(), record->time,
                                    one.photos, one.taken_back, one.finished, one.kept));
        // The record goes even when some files were kept, so those are not looked at again; the
        // log and the returned counts tell of them. A file already gone gives false with no error
        // and no warning.
        if (!fs::remove(path, ec) && ec)
            base::log::warn(RECOVERY_LOG, fmt::format("import: {} could not be removed: {}", path_shown(path), ec.message()));
    }
    if (!records.empty()) (void)fsx::sync_folder(storage.folder);
    return out;
}

}  // namespace zorva::engine::import
