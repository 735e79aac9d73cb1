/*
 * Runs model downloads on detached threads and keeps one record per model id with its latest
 * state. start puts a Shared record in the map and gives the same record to the thread, which
 * reports through Shared::set while the manager's queries read it with get. Cancelling is a shared
 * atomic flag that the transfer is handed, so discard and drop only ask a thread to stop. Since a
 * thread owns everything it uses, the manager may go away before it ends.
 */
#pragma once
// The workings of Manager<Traits>, instantiated once per kind of model (face_download.cpp,
// model_download.cpp).

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "zorva/base/thread_name.h"
#include "zorva/engine/downloads/manager.h"

namespace zorva::engine::downloads {

// Equal when their components are, ignoring doubled and trailing separators.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// The file in the staging folder, or none when the name is not a plain file name there.
std::optional<std::filesystem::path> staged_in(const std::filesystem::path& folder, const std::string& name);
void remove_quietly(const std::optional<std::filesystem::path>& path);

// The download thread's work: the transfer, then one final state through `set`.
template <class State, class Set>
void run_transfer(const Wanted& wanted, const std::filesystem::path& folder, const Transfer& transfer,
                  const std::atomic<bool>& cancel, const Set& set) {
    // For "a.bin" these are folder/a.bin and folder/a.bin.part; a name that is not plain gives
    // none, and remove_quietly then deletes nothing.
    const auto staged = staged_in(folder, wanted.file);
    const auto partial = staged_in(folder, wanted.file + ".part");
    const fetch::FileSpec spec{wanted.file, wanted.size, wanted.size, wanted.sha256};
    // The count is capped at the expected size, so 120 bytes of an expected 100 show as 100 of
    // 100.
    const auto progress = [&](const fetch::Progress& p) {
        set(State{Running{std::min(p.done, wanted.size), wanted.size}});
    };
    auto got = transfer(spec, wanted.source, folder, transfer_options(), cancel, progress);
    if (got) {
        set(State{Done{staged.value_or(folder / wanted.file), wanted.sha256}});
        return;
    }
    // Reached on failure and on cancel alike; the partial file goes before the final state is set,
    // so whoever sees that state finds the cleanup already attempted.
    remove_quietly(partial);
    if (got.error().reason() == fetch::DownloadError::Reason::Cancelled) set(State{Cancelled{}});
    else set(State{Failed{failure_message(got.error())}});
}

template <class Traits>
void Manager<Traits>::Shared::set(State state) {
    // Only a Running state with an activity row moves the row's progress, and this happens before
    // the lock is taken, so the lock covers just the state's replacement.
    if (const auto* r = std::get_if<Running>(&state); r && entry_) entry_->entry().progress(r->bytes, r->total);
    std::lock_guard guard(lock_);
    state_ = std::move(state);
}

// An empty transfer selects the one of the Traits; a caller can pass its own to replace the
// fetching.
template <class Traits>
Manager<Traits>::Manager(Transfer transfer)
    : transfer_(transfer ? std::move(transfer) : Traits::default_transfer()) {}

// The exchange leaves the other manager with no records, so its destructor has no download to
// cancel.
template <class Traits>
Manager<Traits>::Manager(Manager&& other) noexcept
    : transfer_(std::move(other.transfer_)), records_(std::exchange(other.records_, {})) {}

template <class Traits>
Manager<Traits>& Manager<Traits>::operator=(Manager&& other) noexcept {
    if (this != &other) {
        // This manager's own downloads are cancelled before their records are replaced; the
        // self-assignment test keeps it from dropping the records it is about to take.
        drop();
        transfer_ = std::move(other.transfer_);
        records_ = std::exchange(other.records_, {});
    }
    return *this;
}

template <class Traits>
Manager<Traits>::~Manager() {
    drop();
}

// Flags every record first, so all threads wind down during the same wait, then polls every 10 ms
// for about one second at most. A slow transfer therefore cannot hold up shutdown for long.
template <class Traits>
void Manager<Traits>::drop() {
    for (const auto& [id, record] : records_) record->cancel_flag()->store(true);
    const auto since = std::chrono::steady_clock::now();
    while (running() && std::chrono::steady_clock::now() - since < std::chrono::seconds(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    records_.clear();  // a thread still running keeps its own record
}

template <class Traits>
std::expected<void, base::ErrorCause> Manager<Traits>::start(const Record& download,
                                                             const std::filesystem::path& models_dir,
                                                             const Activity& activity, std::string_view detail) {
    // Only a Running record blocks a new start; one that is done, failed or cancelled is replaced,
    // which is how a retry works.
    Wanted wanted = Traits::wanted(download);
    if (const auto it = records_.find(wanted.id); it != records_.end() && std::holds_alternative<Running>(it->second->get()))
        return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, "that model is already downloading"});
    const std::filesystem::path folder = models_dir / ".downloads";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return std::unexpected(
            base::ErrorCause::of_errno(ec.value(), "could not create the download folder: " + ec.message()));

    // One flag is shared by the record, the activity row and, through the record, the transfer, so
    // a cancel from either side reaches the thread.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    TaskGuard guard = activity.start("download", "Downloading model", Cancel::shared(cancel));
    guard.set_unit(Unit::bytes).detail(detail).progress(0, wanted.size);
    // The record says Running from the outset, so a second start for the same id is refused even
    // before any byte arrives.
    auto shared = std::make_shared<Shared>(cancel, State{Running{0, wanted.size}}, guard.handle());
    // Copied now because `wanted` is moved into the thread, while the id is still needed for the
    // map.
    const std::string id = wanted.id;
    try {
        // Everything is captured by value or moved in, and `this` is not captured: a detached
        // thread may outlive the manager. Both catch clauses turn an exception into a Failed
        // state, since one leaving the thread would end the process.
        std::thread([wanted = std::move(wanted), folder, shared, transfer = transfer_, guard = std::move(guard)]() mutable {
            base::set_current_thread_name(Traits::THREAD_NAME);
            const auto set = [&](State s) { shared->set(std::move(s)); };
            try {
                run_transfer<State>(wanted, folder, transfer, *shared->cancel_flag(), set);
            } catch (const std::exception& e) {
                set(State{Failed{e.what()}});
            } catch (...) {
                set(State{Failed{"the download stopped on an unknown error"}});
            }
            // The row leaves the activity list before the record is let go.
            { TaskGuard release = std::move(guard); }
        }).detach();
    } catch (const std::system_error& e) {
        // No record was inserted yet, so a thread that could not start leaves the map, and an
        // earlier record of that id, as it was.
        return std::unexpected(base::ErrorCause::of_errno(e.code().value(), "could not start the download: " + e.code().message()));
    }
    // The thread may already have finished by now; the record still shows its result, because both
    // hold the same Shared.
    records_.insert_or_assign(id, std::move(shared));
    return {};
}

// Puts a state on a model's record without a transfer, making a record with no activity row when
// the id is new.
template <class Traits>
void Manager<Traits>::set_outcome(const std::string& id, State state) {
    if (const auto it = records_.find(id); it != records_.end()) {
        it->second->set(std::move(state));
        return;
    }
    records_.emplace(id, std::make_shared<Shared>(std::move(state), std::nullopt));
}

// Returns false only for an unknown id. The Traits decide which states keep their record;
// otherwise a finished download's staged file is removed, ignoring errors, and the record is
// erased.
template <class Traits>
bool Manager<Traits>::discard(const std::string& id) {
    const auto it = records_.find(id);
    if (it == records_.end()) return false;
    // The flag is raised before the state is read, so a running transfer is asked to stop even
    // when its record is kept.
    it->second->cancel_flag()->store(true);
    const State state = it->second->get();
    if (Traits::kept_by_discard(state)) return true;
    if (const auto* done = std::get_if<Done>(&state)) {
        std::error_code ec;
        std::filesystem::remove(done->path, ec);
    }
    records_.erase(it);
    return true;
}

template <class Traits>
bool Manager<Traits>::running() const {
    return std::ranges::any_of(records_, [](const auto& r) { return std::holds_alternative<Running>(r.second->get()); });
}

// Each state is copied out of its record, so moving the path and hash from it leaves the record
// intact; the result is ordered by id.
template <class Traits>
auto Manager<Traits>::finished() const -> std::vector<Finished> {
    std::vector<Finished> out;
    for (const auto& [id, record] : records_)
        if (auto state = record->get(); auto* done = std::get_if<Done>(&state))
            out.push_back({id, std::move(done->path), std::move(done->sha256)});
    std::ranges::sort(out, {}, &Finished::id);
    return out;
}

// Cancelled downloads are left out, while failed ones stay so that their message can be shown.
template <class Traits>
auto Manager<Traits>::snapshot() const -> std::vector<std::pair<std::string, State>> {
    std::vector<std::pair<std::string, State>> out;
    for (const auto& [id, record] : records_)
        if (auto state = record->get(); !std::holds_alternative<Cancelled>(state)) out.emplace_back(id, std::move(state));
    std::ranges::sort(out, {}, &std::pair<std::string, State>::first);
    return out;
}

// Forgets the finished downloads whose staged file is this path, without touching the file itself.
// It exists only for Traits that set STAGED_FILE_USED.
template <class Traits>
void Manager<Traits>::staged_file_used(const std::filesystem::path& path)
    requires Traits::STAGED_FILE_USED
{
    std::erase_if(records_, [&](const auto& r) {
        const State state = r.second->get();
        const auto* done = std::get_if<Done>(&state);
        return done && same_path(done->path, path);
    });
}

// The caller shares ownership, so the record stays valid after discard or drop removes it from the
// map; an unknown id gives null.
template <class Traits>
auto Manager<Traits>::record(const std::string& id) const -> std::shared_ptr<Shared> {
    const auto it = records_.find(id);
    return it == records_.end() ? nullptr : it->second;
}

}  // namespace zorva::engine::downloads
