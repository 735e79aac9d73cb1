/*
 * Receives JSON replies, one per line, and hands each to the request that waits for its id. A
 * request enters `Pending` through `expect` and leaves through `deliver`, `forget` or `timed_out`,
 * whichever comes first. Ids that timed out are remembered for a while, so a late reply can be
 * told from one nobody waited for. One mutex guards this state between the reader and the
 * requesting threads.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "loupedeck_zorva/link.h"
#include "loupedeck_zorva/log.h"

namespace loupedeck_zorva::link {

// Call this before the request is written, or a fast reply finds no entry. An id used again
// replaces the earlier sender.
void Pending::expect(std::uint64_t id, ReplySender reply) {
    std::lock_guard lock(mutex_);
    waiting_.insert_or_assign(id, std::move(reply));
}

void Pending::forget(std::uint64_t id) {
    // Declared ahead of the lock, so it is destroyed after the mutex is released and the sender's
    // destructor runs outside it.
    std::optional<ReplySender> gone;
    std::lock_guard lock(mutex_);
    if (auto at = waiting_.find(id); at != waiting_.end()) {
        gone.emplace(std::move(at->second));
        waiting_.erase(at);
    }
}

void Pending::timed_out(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // When the entry is gone its reply came just now, to a receiver that no longer waits.
    if (waiting_.erase(id) == 0) return;
    // The queue gains an id only when the set does, which keeps the two in step; past the limit
    // the oldest id leaves both.
    if (late_.insert(id).second) late_order_.push_back(id);
    if (late_order_.size() > REMEMBERED_TIMEOUTS) {
        late_.erase(late_order_.front());
        late_order_.pop_front();
    }
}

Pending::Found Pending::deliver(std::uint64_t id, Json reply) {
    // The sender is moved out under the lock but used after it, so waking the receiver holds up no
    // other request.
    std::optional<ReplySender> sender;
    {
        std::lock_guard lock(mutex_);
        if (auto at = waiting_.find(id); at != waiting_.end()) {
            sender.emplace(std::move(at->second));
            waiting_.erase(at);
        } else {
            return late_.contains(id) ? Found::Late : Found::None;
        }
    }
    sender->send(std::move(reply));
    return Found::Waiting;
}

std::size_t Pending::waiting() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

namespace {

// A negative, fractional or textual id counts as no id.
std::optional<std::uint64_t> reply_id(const Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    const auto id = reply.find("id");
    if (id == reply.end()) return std::nullopt;
    if (id->is_number_unsigned()) return id->get<std::uint64_t>();
    if (id->is_number_integer() && id->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(id->get<std::int64_t>());
    return std::nullopt;
}

// Only an explicit boolean false refuses; a reply without `ok` does not.
bool refused(const Json& reply) {
    if (!reply.is_object()) return false;
    const auto ok = reply.find("ok");
    return ok != reply.end() && ok->is_boolean() && !ok->get<bool>();
}

void take_reply_line(std::string_view line, Pending& pending) {
    auto reply = Json::parse(line, nullptr, false);
    if (reply.is_discarded()) return;
    if (const auto id = reply_id(reply)) {
        std::optional<std::string> said;
        // The text is made before `deliver`, which takes the reply away.
        if (refused(reply)) said = error_line(reply);
        // A reply that a request waits for is its own to log; a late one is dropped.
        if (pending.deliver(*id, std::move(reply)) == Pending::Found::None && said) log::line(*said);
        return;
    }
    if (refused(reply)) log::line(error_line(reply));
}

}  // namespace

std::string error_line(const Json& reply) {
    Json error;
    if (reply.is_object())
        if (const auto at = reply.find("error"); at != reply.end()) error = *at;
    // Invalid UTF-8 is replaced rather than thrown on, and a reply without `error` shows as null.
    return "✗ Zorva báo lỗi: " + error.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void read_loop(int fd, const std::shared_ptr<Pending>& pending) {
    try {
        std::string buffer;
        char chunk[8192];
        std::size_t scanned = 0;  // bytes of `buffer` already searched for a line feed
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            std::size_t start = 0;
            // With "{a}\n{b" in the buffer, the feed is found at 3, bytes 0 to 2 are taken and
            // `start` becomes 4. The erase then leaves "{b" and `scanned` is 2, so the next search
            // begins at the new bytes.
            for (std::size_t end; (end = buffer.find('\n', scanned)) != std::string::npos; scanned = start) {
                take_reply_line(std::string_view(buffer).substr(start, end - start), *pending);
                start = end + 1;
            }
            buffer.erase(0, start);
            scanned = buffer.size();
        }
        // A last line still counts when the connection ends without a line feed.
        if (!buffer.empty()) take_reply_line(buffer, *pending);
    } catch (...) {
        // A reader that fails ends like a lost connection: the next request reconnects.
    }
    ::close(fd);
}

}  // namespace loupedeck_zorva::link
