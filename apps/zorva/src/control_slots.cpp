/*
 * Keeps the table of control connections behind one mutex, each known by a number rather than by
 * its socket. Adding to a full table pushes out the slot that has been idle longest, or refuses
 * when every slot is busy or was active too recently. Callers report busy and idle by number and
 * finally remove the slot by it.
 */
#include <sys/socket.h>
#include <unistd.h>

#include "zorva/app/control_server.h"

namespace zorva::control_server {

std::optional<std::uint64_t> SlotMap::add(int fd, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (slots_.size() >= limits_.max_connections) {
        auto evict = slots_.end();
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if (it->second.busy || now - it->second.last_active < limits_.idle_after) continue;
            if (evict == slots_.end() || it->second.last_active < evict->second.last_active) evict = it;
        }
        if (evict == slots_.end()) return std::nullopt;
        // Its connection thread then sees the end of input and finishes.
        ::shutdown(evict->second.fd, SHUT_RDWR);
        ::close(evict->second.fd);
        slots_.erase(evict);
    }
    const std::uint64_t number = ++counter_;
    slots_.emplace(number, Slot{now, fd, false});
    return number;
}

void SlotMap::busy(std::uint64_t number, bool busy, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (auto it = slots_.find(number); it != slots_.end()) {
        it->second.busy = busy;
        it->second.last_active = now;
    }
}

// An evicted number is no longer in the map, so a late remove finds nothing and the descriptor
// isn't closed a second time.
void SlotMap::remove(std::uint64_t number) {
    std::lock_guard lock(mutex_);
    if (auto it = slots_.find(number); it != slots_.end()) {
        ::close(it->second.fd);
        slots_.erase(it);
    }
}

void SlotMap::shut_all() {
    std::lock_guard lock(mutex_);
    // Only shuts the sockets down: the slots stay in the map, and remove closes them.
    for (const auto& [number, slot] : slots_) ::shutdown(slot.fd, SHUT_RDWR);
}

std::size_t SlotMap::size() {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

}  // namespace zorva::control_server
