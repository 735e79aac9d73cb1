#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "control_log.h"
#include "zorva/app/control_server.h"
#include "zorva/base/log.h"

namespace zorva::control_server {

namespace {

using namespace std::chrono_literals;

constexpr auto LOG_EVERY = 1min;
// More peers than a machine has users: the ones not heard from for a minute are forgotten.
constexpr std::size_t PEERS_KEPT = 256;

// accept(2): errors of the connection being taken, to be retried at once like EAGAIN.
bool of_one_connection(int error) {
    switch (error) {
        case EINTR:
        case EAGAIN:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH: return true;
        default: return false;
    }
}

}  // namespace

std::optional<std::string> RefusalLog::note(std::optional<uid_t> peer, Clock::time_point now) {
    if (const auto it = said_.find(peer); it != said_.end() && now - it->second.at < LOG_EVERY) {
        ++it->second.unsaid;
        return std::nullopt;
    }
    if (said_.size() >= PEERS_KEPT) {
        std::erase_if(said_, [&](const auto& entry) { return now - entry.second.at >= LOG_EVERY; });
        if (said_.size() >= PEERS_KEPT) said_.clear();
    }
    Said& said = said_[peer];
    std::string line = peer ? fmt::format("control connection refused: its peer is user {}, not this app's user", *peer)
                            : std::string("control connection refused: its peer's user could not be found");
    if (said.unsaid > 0) line += fmt::format(" ({} more from this peer since the last such line)", said.unsaid);
    said = Said{now, 0};
    return line;
}

std::chrono::milliseconds AcceptPause::after_failure(int error) {
    if (of_one_connection(error)) return 0ms;
    if (pause_ == 0ms) {
        base::log::warn(TARGET, fmt::format("control server: can't accept connections ({}); trying less often until it can",
                                            std::strerror(error)));
        pause_ = 10ms;
    } else {
        pause_ = std::min<std::chrono::milliseconds>(pause_ * 2, 1s);
    }
    return pause_;
}

void AcceptPause::after_success() {
    if (pause_ == 0ms) return;
    base::log::info(TARGET, "control server: accepting connections again");
    pause_ = 0ms;
}

}  // namespace zorva::control_server
