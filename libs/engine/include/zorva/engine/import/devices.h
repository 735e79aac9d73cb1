#pragma once
// Camera cards and other volumes as import sources: where a volume keeps its photos.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/shutdown_gate.h"

namespace zorva::engine::devices {

// The DCIM folder of a volume or folder: "DCIM", else "dcim", else the first entry
// spelled so in any letter case that is a folder.
std::optional<std::filesystem::path> dcim_in(const std::filesystem::path& folder);

// Whether the absolute, normalised `path` is the root of the file system or a mount point
// listed in `mountinfo` (the text of /proc/self/mountinfo).
bool is_mount_point(const std::filesystem::path& path, std::string_view mountinfo);

// The same against this process's mounts.
bool is_whole_drive(const std::filesystem::path& path);

// A mounted camera or card: its volume's name, its DCIM folder and the volume's folder.
struct Device {
    std::string name, path, root;
    friend bool operator==(const Device&, const Device&) = default;
};
// {"name", "path", "root"}.
nlohmann::json to_json(const Device& device);

// Each mounted volume's DCIM answer (the folder, or none), so that a volume that stays mounted
// is probed once; one process-wide map behind its mutex, never destroyed.
struct MountCache {
    std::mutex lock;
    std::map<std::filesystem::path, std::optional<std::filesystem::path>> dcim;
};
MountCache& mount_cache();

// The folders whose entries are volumes: ZORVA_DEVICE_ROOTS split at colons when it is set
// (also to nothing), else the user's "/run/media/{user}" and "/media/{user}".
std::vector<std::filesystem::path> mount_parents();

// A folder that may be a camera or card: a volume found under a mount parent folder
// (mounted), or a root the caller named.
struct Candidate {
    std::filesystem::path path;
    bool mounted = false;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Each parent's entries in ascending path order, symbolic links left out (a parent or an
// entry that cannot be read gives nothing), then the extra roots as given, untested.
std::vector<Candidate> candidates(const std::vector<std::filesystem::path>& parents,
                                  const std::vector<std::filesystem::path>& extra);

// The volumes among the entries of `roots` (sorted, links left out) and `extra` that hold a
// DCIM folder, each volume listed once at its first place. With a cache (its lock held by the
// caller), volumes no longer among the roots' entries are forgotten and the roots' volumes are
// probed only when not cached yet.
std::vector<Device> devices_from(
    const std::vector<std::filesystem::path>& roots, const std::vector<std::filesystem::path>& extra,
    std::map<std::filesystem::path, std::optional<std::filesystem::path>>* cache = nullptr);

// The mounted volumes through the mount cache, holding its lock throughout.
std::vector<Device> scan();

// The cameras and cards that hold the given paths: the volume under a mount parent that each
// path lies in, probed afresh (links are volumes here too).
std::vector<Device> devices_holding(const std::vector<std::filesystem::path>& paths);

struct WatchState {
    std::vector<Device> devices;
    std::optional<std::chrono::steady_clock::time_point> scanned_at;
    bool running = false;
};

// The last list of mounted cameras and cards, refreshed by a background scan ("zorva-devices")
// that a read starts when the list is older than the period; never two scans at once.
class DeviceWatch : public std::enable_shared_from_this<DeviceWatch> {
public:
    using Scan = std::function<std::vector<Device>()>;
    using Listener = std::function<void()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit DeviceWatch(Scan scan = devices::scan, std::chrono::steady_clock::duration period = std::chrono::seconds(2),
                         Clock now = std::chrono::steady_clock::now);

    // The stored list at once; starts a background scan unless one runs or the list is fresh,
    // holding a token of `gate` (none starts once it is closing). Must be held by a shared_ptr
    // (the scan thread keeps the watcher alive).
    std::vector<Device> get(const base::ShutdownGate& gate = {});
    // As get, but none until a first scan was stored.
    std::optional<std::vector<Device>> get_scanned(const base::ShutdownGate& gate = {});
    // Stores a scan's result; a list that differs from the stored one calls the listener, on
    // this thread, with no lock held.
    void store(std::vector<Device> found);
    // Replaces the listener.
    void on_change(Listener listener);
    // Runs the scan callback on the calling thread.
    std::vector<Device> scan_now() const { return scan_(); }
    WatchState state() const;

private:
    void finish_failed_scan();

    mutable std::mutex state_lock_;
    WatchState state_;
    std::mutex listener_lock_;
    std::shared_ptr<const Listener> listener_;
    Scan scan_;
    std::chrono::steady_clock::duration period_;
    Clock now_;
};

// The process's watcher, made on first use and never destroyed.
std::shared_ptr<DeviceWatch> global();

// The global watcher's list (empty before its first scan), or none before that first scan;
// both return at once and may start a background scan.
std::vector<Device> devices(const base::ShutdownGate& gate = {});
std::optional<std::vector<Device>> devices_scanned(const base::ShutdownGate& gate = {});
// Scans now, on the calling thread, with the mount cache cleared, and stores what it found.
std::vector<Device> devices_now();
// The global watcher's listener, replacing any earlier one.
void on_change(std::function<void()> listener);

// A thread ("zorva-mounts") that waits on a source of mount-table changes and runs `changed`
// after each, so that a card shows as soon as it is mounted rather than at the next pull.
// The source is a file descriptor (taken over) and the poll events that mean a change:
// POLLPRI for /proc/self/mountinfo; a pipe's POLLIN, whose bytes are read away, in tests.
class MountWatch {
public:
    MountWatch(int source, short events, std::function<void()> changed);
    // Stops and joins the thread.
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    // Whether the thread runs (it could be started).
    bool running() const { return thread_.joinable(); }

private:
    void run();

    int source_ = -1;
    short events_ = 0;
    int stop_[2] = {-1, -1};
    std::function<void()> changed_;
    std::thread thread_;
};

// Starts, once per process, the watch of this process's mount table that scans the global
// watcher at once on every change (devices_now); false when the table cannot be watched.
bool watch_mounts();

}  // namespace zorva::engine::devices
