// Mount-table changes as they happen: the kernel raises POLLPRI on /proc/self/mountinfo each
// time a file system is mounted or unmounted, so a card shows without waiting for a pull.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>

#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/import/devices.h"

namespace zorva::engine::devices {

namespace {
constexpr std::string_view TARGET = "zorva_engine::devices";
}  // namespace

MountWatch::MountWatch(int source, short events, std::function<void()> changed)
    : source_(source), events_(events), changed_(std::move(changed)) {
    if (::pipe2(stop_, O_CLOEXEC) != 0) {
        stop_[0] = stop_[1] = -1;
        return;
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        base::log::warn(TARGET, std::string("cannot watch the mount table: ") + e.what());
    }
}

MountWatch::~MountWatch() {
    if (thread_.joinable()) {
        const char stop = 1;
        while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (const int fd : {stop_[0], stop_[1], source_})
        if (fd >= 0) ::close(fd);
}

void MountWatch::run() {
    base::set_current_thread_name("zorva-mounts");
    while (true) {
        pollfd fds[2] = {{source_, events_, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            base::log::warn(TARGET, "the mount table can no longer be watched");
            return;
        }
        if (fds[1].revents != 0) return;
        const short got = fds[0].revents;
        if (got & (events_ | POLLERR)) {
            if (events_ & POLLIN) {
                // A pipe: what was written is only the signal.
                char bytes[256];
                while (::read(source_, bytes, sizeof bytes) < 0 && errno == EINTR) {
                }
            }
            try {
                changed_();
            } catch (const std::exception& e) {
                base::log::warn(TARGET, std::string("scan after a mount-table change failed: ") + e.what());
            }
        }
        // A source that closed (a pipe's writer gone) signals nothing more.
        if ((got & (POLLHUP | POLLNVAL)) && !(got & events_)) return;
    }
}

bool watch_mounts() {
    static const bool started = [] {
        const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        // Never stopped: it watches for as long as the process runs.
        static auto* watch = new MountWatch(fd, POLLPRI, [] { (void)devices_now(); });
        return watch->running();
    }();
    return started;
}

}  // namespace zorva::engine::devices
