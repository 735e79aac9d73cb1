#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "zorva/app/control_server.h"

namespace zorva::control_server {

namespace {

struct Ends {
    sockaddr_in peer{};   // the other end: the socket whose owner we want
    sockaddr_in local{};  // our end
};

std::optional<Ends> ends_of(int fd) {
    Ends ends;
    socklen_t len = sizeof ends.peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ends.peer), &len) != 0 || ends.peer.sin_family != AF_INET)
        return std::nullopt;
    len = sizeof ends.local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ends.local), &len) != 0 || ends.local.sin_family != AF_INET)
        return std::nullopt;
    return ends;
}

}  // namespace

std::optional<uid_t> peer_uid_sock_diag(int fd) {
    const auto ends = ends_of(fd);
    if (!ends) return std::nullopt;
    const int sock = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (sock < 0) return std::nullopt;
    // The kernel answers at once; the limit only keeps a lost answer from stalling the accept loop.
    timeval limit{0, static_cast<suseconds_t>(std::chrono::microseconds(PEER_QUERY_LIMIT).count())};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket: its source is the peer's address, its destination ours.
    message.request.id.idiag_sport = ends->peer.sin_port;
    message.request.id.idiag_dport = ends->local.sin_port;
    message.request.id.idiag_src[0] = ends->peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = ends->local.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> uid;
    if (::sendto(sock, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char buffer[8192];
        const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
        if (got > 0) {
            auto* header = reinterpret_cast<nlmsghdr*>(buffer);
            int left = static_cast<int>(got);
            for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;
                if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
                const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
                if (diag->id.idiag_sport == ends->peer.sin_port && diag->id.idiag_dport == ends->local.sin_port &&
                    diag->id.idiag_src[0] == ends->peer.sin_addr.s_addr) {
                    uid = diag->idiag_uid;
                    break;
                }
            }
        }
    }
    ::close(sock);
    return uid;
}

std::optional<uid_t> peer_uid_proc(int fd) {
    const auto ends = ends_of(fd);
    if (!ends) return std::nullopt;
    // Addresses as the kernel prints them: the raw 32-bit word, the port in host order.
    const auto text = [](const sockaddr_in& a) {
        return fmt::format("{:08X}:{:04X}", a.sin_addr.s_addr, ntohs(a.sin_port));
    };
    const std::string want_local = text(ends->peer), want_remote = text(ends->local);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        if (local == want_local && remote == want_remote) return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> peer_uid(int fd) {
    if (auto uid = peer_uid_sock_diag(fd)) return uid;
    return peer_uid_proc(fd);
}

}  // namespace zorva::control_server
