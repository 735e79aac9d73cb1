/*
 * Keeps the last known device list and refreshes it on a detached thread, so that readers get an
 * answer without waiting for a scan. Background scans and devices_now both publish through store,
 * which calls the listener when the list has changed. The state and the listener have separate
 * locks that are not held together, and both the scan and the listener run with neither held.
 */
#include <exception>
#include <thread>
#include <utility>

#include "zorva/engine/import/devices.h"

namespace zorva::engine::devices {

DeviceWatch::DeviceWatch(Scan scan, std::chrono::steady_clock::duration period, Clock now)
    : scan_(std::move(scan)), period_(period), now_(std::move(now)) {}

// Returns what is stored now and at most starts a scan, so the list can be out of date and is
// normally empty on the first call. At most one background scan runs at a time, and none starts
// within period_ of the last stored one.
std::vector<Device> DeviceWatch::get(const base::ShutdownGate& gate) {
    std::lock_guard lock(state_lock_);
    if (state_.running) return state_.devices;
    if (state_.scanned_at && now_() - *state_.scanned_at < period_) return state_.devices;
    try {
        // state_lock_ is still held here, so a very quick scan must wait in store until running
        // has been set. Otherwise a late true could overwrite its false and block later scans. The
        // captured shared pointer keeps the object alive for the thread.
        state_.running = base::start_detached(gate, "zorva-devices", [self = shared_from_this()] {
            std::vector<Device> found;
            try {
                found = self->scan_();
            } catch (...) {
                // A scan that failed stores nothing; the next read tries again.
                self->finish_failed_scan();
                return;
            }
            self->store(std::move(found));
        });
    } catch (const std::exception&) {
        state_.running = false;  // no thread: the next read tries again
    }
    return state_.devices;
}

// Tells "not looked yet" (nullopt) from "looked and found nothing" (an empty list).
std::optional<std::vector<Device>> DeviceWatch::get_scanned(const base::ShutdownGate& gate) {
    (void)get(gate);
    std::lock_guard lock(state_lock_);
    if (!state_.scanned_at) return std::nullopt;
    return state_.devices;
}

void DeviceWatch::store(std::vector<Device> found) {
    bool changed = false;
    {
        std::lock_guard lock(state_lock_);
        state_.running = false;
        state_.scanned_at = now_();
        // Must be compared before the move below empties found.
        changed = found != state_.devices;
        state_.devices = std::move(found);
    }
    if (!changed) return;
    std::shared_ptr<const Listener> listener;
    {
        std::lock_guard lock(listener_lock_);
        // Copying the pointer lets the listener run outside the lock: it may call on_change
        // itself, and a replacement made meanwhile doesn't destroy the one being called.
        listener = listener_;
    }
    if (listener && *listener) (*listener)();
}

void DeviceWatch::on_change(Listener listener) {
    auto shared = std::make_shared<const Listener>(std::move(listener));
    std::lock_guard lock(listener_lock_);
    listener_ = std::move(shared);
}

WatchState DeviceWatch::state() const {
    std::lock_guard lock(state_lock_);
    return state_;
}

void DeviceWatch::finish_failed_scan() {
    std::lock_guard lock(state_lock_);
    state_.running = false;
}

std::shared_ptr<DeviceWatch> global() {
    // Never destroyed: a scan thread may still hold it when the process ends.
    static auto* watcher = new std::shared_ptr<DeviceWatch>(std::make_shared<DeviceWatch>());
    return *watcher;
}

std::vector<Device> devices(const base::ShutdownGate& gate) { return global()->get(gate); }

std::optional<std::vector<Device>> devices_scanned(const base::ShutdownGate& gate) {
    return global()->get_scanned(gate);
}

std::vector<Device> devices_now() {
    {
        auto& cache = mount_cache();
        std::lock_guard lock(cache.lock);
        // A card swapped at the same path would otherwise keep its old probe result. The lock ends
        // with this block because scan() takes it again.
        cache.dcim.clear();
    }
    auto watcher = global();
    auto found = watcher->scan_now();
    watcher->store(found);
    return found;
}

void on_change(std::function<void()> listener) { global()->on_change(std::move(listener)); }

}  // namespace zorva::engine::devices
