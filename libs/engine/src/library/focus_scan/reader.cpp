// The focus-point scan's reading half: the candidates, one file's header, and the thread
// "focus-points" that reads them in order and sends each outcome over the channel.

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "job.h"
#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/meta/focus_read.h"
#include "zorva/meta/focus_sony.h"

namespace zorva::engine::focus_scan {
namespace {

constexpr std::string_view FOCUS_TARGET = "zorva_engine::focus_scan";

// The extension, valid UTF-8 and lower-cased in ASCII letters only, is one the reader knows.
bool readable_extension(const std::string& path) {
    // The extension comes with its leading dot, dropped before the comparison: "/a/DSC1.ARW" gives
    // ".ARW", then "arw". A file named just ".jpg" counts as having no extension and is refused.
    auto ext = std::filesystem::path(path).extension().string();
    if (ext.empty() || !base::is_valid_utf8(ext)) return false;
    ext.erase(0, 1);
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == "arw" || ext == "jpg" || ext == "jpeg";
}

// Judged from the catalog alone, without touching the disk. A true result also promises that
// as_file() is not null, which candidates() relies on when it takes the path.
bool is_candidate(const catalog::model::Photo& photo) {
    if (photo.meta.focus || photo.deleted || photo.local) return false;
    if (!meta::focus::camera_supported(photo.meta.camera)) return false;
    const auto* file = photo.source.as_file();
    return file && readable_extension(file->path);
}

// The flag is tested under the same lock that Job's destructor sets it under, so nothing is queued
// once the receiver has gone. `gone` is only ever raised here; the caller must start it at false.
void send(Channel& channel, Outcome outcome, std::string name, bool& gone) {
    const std::lock_guard lock(channel.lock);
    if (channel.receiver_gone) {
        gone = true;
        return;
    }
    channel.items.emplace_back(std::move(outcome), std::move(name));
}

// The thread owns or shares everything in here, so it can go on after the Job that started it is
// destroyed.
struct ReaderInput {
    std::vector<std::pair<catalog::model::PhotoId, std::string>> list;
    std::shared_ptr<Channel> channel;
    CancelFlag cancel;
    std::shared_ptr<std::atomic<std::uint8_t>> pace;
    FocusScan::ReadFile read;
};

void read_all(const ReaderInput& in) {
    base::set_current_thread_name("focus-points");
    for (const auto& [id, path] : in.list) {
        if (in.cancel->load()) break;
        // A paused reader looks again every 50 ms. Cancelling also ends the wait, so the flag is
        // tested once more below, before a file is opened.
        while (in.pace->load() == static_cast<std::uint8_t>(Pace::Pause) && !in.cancel->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (in.cancel->load()) break;
        // The light pace sleeps before each file, so 100 files take at least 4 seconds.
        if (in.pace->load() == static_cast<std::uint8_t>(Pace::Light))
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        Outcome outcome;
        outcome.id = id;
        // The result has two layers: whether the guarded call gave one at all, and whether the
        // read succeeded. If either fails, the outcome keeps its default kind and is still sent,
        // so one bad file neither ends the scan nor goes unreported.
        const auto read = guard::guarded("reading a focus point", [&] { return in.read(path); });
        if (read && *read) {
            outcome.kind = (*read)->focus ? Outcome::Kind::Found : Outcome::Kind::None;
            outcome.point = (*read)->focus;
            outcome.bytes = (*read)->bytes_read;
        } else if (read) {
            base::log::debug(FOCUS_TARGET, fmt::format("focus point: {}", read->error().message));
        }
        bool gone = false;
        send(*in.channel, std::move(outcome),
             base::to_valid_utf8(std::filesystem::path(path).filename().string()), gone);
        if (gone) return;
    }
    // Reached at the end of the list and after a cancel, but not when the receiver has gone. Set
    // after the last send and under the same lock, so a receiver that sees `closed` finds every
    // outcome already queued.
    const std::lock_guard lock(in.channel->lock);
    in.channel->closed = true;
}

}  // namespace

// Does not wait for the thread: a read under way finishes, and its outcome is then dropped by
// send(). The pointers are null in a Job that start() has not filled.
Job::~Job() {
    if (cancel) cancel->store(true);
    if (channel) {
        const std::lock_guard lock(channel->lock);
        channel->receiver_gone = true;
    }
}

// Ids asked for by name are taken even if already scanned; without a list, the whole catalog is
// gone through except the scanned ones. Unknown ids are skipped.
std::vector<std::pair<catalog::model::PhotoId, std::string>> candidates(
    const Session& s, const std::optional<std::vector<catalog::model::PhotoId>>& ids) {
    std::vector<std::pair<catalog::model::PhotoId, std::string>> out;
    const auto& catalog = s.library.catalog;
    const auto take = [&](const catalog::model::Photo& photo) {
        if (is_candidate(photo)) out.emplace_back(photo.id, photo.source.as_file()->path);
    };
    if (ids) {
        for (const auto id : *ids)
            if (const auto* photo = catalog.find_photo(id)) take(*photo);
    } else {
        for (const auto& [id, photo] : catalog.photos())
            if (!s.focus_scan.scanned.contains(id)) take(*photo);
    }
    // Ordering by path also brings a repeated id together: ids 7, 3, 7 with paths b, a, b become
    // 3, 7, 7, and the second 7 is dropped below. Two different photos sharing a path both stay.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::pair<catalog::model::PhotoId, std::string>> kept;
    for (auto& pair : out)
        if (kept.empty() || kept.back().first != pair.first) kept.push_back(std::move(pair));
    return kept;
}

// `counted` grows by the full length of each successful read, and keeps what was read even when
// the header turns out to be unreadable.
std::expected<meta::focus_read::HeaderRead, base::ErrorCause> read_focus_counting(const std::string& path,
                                                                                 std::uint64_t& counted) {
    // Non-blocking and regular files only: a FIFO with a photo's name must not hold the reader.
    auto file = files::OpenFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    const auto& f = *file;
    const meta::focus_read::ReadAt at = [&](std::uint64_t offset,
                                            std::span<std::uint8_t> out) -> std::expected<void, meta::focus_read::IoError> {
        auto r = f.read_at(path, offset, out.data(), out.size());
        if (!r) return std::unexpected(meta::focus_read::IoError(r.error().message));
        counted += out.size();
        return {};
    };
    auto read = meta::focus_read::read_header(f.size(), at);
    if (!read) return failure(read.error().kind(), fmt::format("{}: {}", path, read.error().message()));
    return std::move(*read);
}

std::expected<meta::focus_read::HeaderRead, base::ErrorCause> read_focus(const std::string& path) {
    std::uint64_t counted = 0;
    return read_focus_counting(path, counted);
}

// The session receives the job only once the thread runs. On a failed start the new job is
// destroyed here and the session's own is left as it was.
std::expected<void, base::ErrorCause> start(Session& s,
                                            std::vector<std::pair<catalog::model::PhotoId, std::string>> list,
                                            Pace pace) {
    auto job = std::make_unique<Job>();
    job->cancel = std::make_shared<std::atomic<bool>>(false);
    job->pace = std::make_shared<std::atomic<std::uint8_t>>(static_cast<std::uint8_t>(pace));
    job->channel = std::make_shared<Channel>();
    // Paths and total are taken before `list` is moved into the reader's input.
    for (const auto& [id, path] : list) job->paths.emplace(id, path);
    job->total = list.size();
    ReaderInput input{std::move(list), job->channel, job->cancel, job->pace,
                      s.focus_scan.read_file ? s.focus_scan.read_file : FocusScan::ReadFile(read_focus)};
    try {
        if (!base::start_detached(s.long_threads, std::nullopt, [input = std::move(input)] { read_all(input); }))
            return failure(base::ErrorKind::Cancelled,
                           fmt::format("could not start reading focus points: {}", CLOSING));
    } catch (const std::system_error& e) {
        return std::unexpected(base::ErrorCause::of_errno(
            e.code().value(), fmt::format("could not start reading focus points: {}", e.what())));
    }
    // Begun after the thread, so a failed start shows no activity. It shares the job's cancel
    // flag, so cancelling the activity stops the reader.
    job->activity.emplace(s.activity.start("focus", "Reading focus points", Cancel::shared(job->cancel)));
    job->activity->progress(0, job->total);
    const auto now = s.focus_scan.clock ? s.focus_scan.clock() : std::chrono::steady_clock::now();
    job->started = now;
    job->last_commit = now;
    job->library = s.library.token;
    s.focus_scan.job = std::move(job);
    return {};
}

}  // namespace zorva::engine::focus_scan
