// The remote segmentation client: the loopback check, the connection with its time-outs, the
// request checks, the frames and the reply checks; and the phrases of a description united.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "zorva/base/unicode.h"
#include "zorva/json/read.h"
#include "zorva/json/writer.h"
#include "zorva/segment/remote.h"
#include "zorva/segment/sam3.h"

namespace zorva::segment::remote {
namespace {

// Talks to a segmentation server over a loopback TCP socket, one request and one reply at a time.
// A client connects with a time limit, then each request is checked, sent as two length-prefixed
// frames (a JSON header and the raw RGB bytes) and answered by one JSON frame that holds either a
// mask or an error text. The socket belongs to the client object, and its blocking reads and
// writes are bounded by the time-outs set while connecting. A separate path splits a description
// into phrases and merges the masks found for them.
std::string system_text(int code) { return std::strerror(code); }

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    bool loopback = false;
};

// An IP literal and a port; names are never looked up.
std::expected<Address, std::string> parse_address(std::string_view text) {
    std::string_view host, port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::unexpected("missing ']' after an IPv6 address");
        // For "[::1]:8080" the bracket closes at index 4, so the host is "::1" and the port starts
        // at index 6.
        host = text.substr(1, close - 1);
        if (close + 1 >= text.size() || text[close + 1] != ':') return std::unexpected("missing port");
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::unexpected("missing port");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // The split is at the last colon, so "::1:80" would leave "::1" as host. A colon still in
        // the host shows that brackets were left out.
        if (host.find(':') != std::string_view::npos) return std::unexpected("an IPv6 address needs brackets");
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is not a digit, so the end has to be compared
    // too: "80x" parses as 80 but is refused. The length limit also refuses long zero padding such
    // as "000080".
    if (port.empty() || port.size() > 5 || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return std::unexpected("invalid port");

    Address a;
    // inet_pton reads up to a terminating zero, which a view into the address does not have.
    const std::string literal(host);
    if (!text.starts_with('[')) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a.storage);
        if (inet_pton(AF_INET, literal.c_str(), &v4->sin_addr) != 1) return std::unexpected("invalid IP address");
        v4->sin_family = AF_INET;
        v4->sin_port = htons(std::uint16_t(value));
        a.length = sizeof(sockaddr_in);
        a.loopback = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
        if (inet_pton(AF_INET6, literal.c_str(), &v6->sin6_addr) != 1) return std::unexpected("invalid IP address");
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(std::uint16_t(value));
        a.length = sizeof(sockaddr_in6);
        // Exactly ::1; a mapped IPv4 address is not taken for it.
        a.loopback = std::memcmp(&v6->sin6_addr, &in6addr_loopback, sizeof(in6_addr)) == 0;
    }
    return a;
}

// The remainder goes into microseconds: 1500 ms becomes 1 s and 500000 us. As a socket time-out, a
// zero value means waiting without limit.
timeval to_timeval(std::chrono::milliseconds ms) {
    return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an EPIPE error, where the default SIGPIPE would end the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return {};
}

std::expected<void, std::string> read_exact(int fd, char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, out, size, 0);
        // Zero means the peer closed, since the loop never asks for zero bytes. An expired read
        // time-out arrives as a negative result and is returned as an error.
        if (n == 0) return std::unexpected("the SAM server closed the connection");
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        out += n;
        size -= std::size_t(n);
    }
    return {};
}

std::string frame(std::string_view body) {
    // The prefix is the body length in four bytes, highest first, as read_frame expects: 258 bytes
    // give 0, 0, 1, 2. The length has to fit in 32 bits.
    const auto n = std::uint32_t(body.size());
    std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out.append(body);
    return out;
}

void append_float(std::string& out, float v) {
    char text[32];
    // to_chars ignores the locale, so the decimal mark stays a point as JSON needs, and it writes
    // the shortest text that reads back as the same float.
    const auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

bool blank(std::string_view part) { return base::trim_white(part).empty(); }

// The parts of a description between ";" and ",".
std::vector<std::string_view> phrases(std::string_view text) {
    // Empty parts are kept, so "cat;;dog," gives "cat", "", "dog" and ""; callers skip or refuse
    // the blank ones. The parts are views into the text, which must outlive them.
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find_first_of(";,", at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return parts;
}

constexpr const char* INVALID_PROMPT = "invalid SAM prompt";
constexpr const char* INVALID_MASK = "invalid SAM mask response";

}  // namespace

std::optional<std::string> Request::validate() const {
    // Zero for both sides is allowed and means a request without an image; zero for just one side
    // is refused.
    if (width > MAX_SIDE || height > MAX_SIDE || (width == 0) != (height == 0)) return "invalid SAM image dimensions";
    if (width == 0 && temporary) return "detail pass requires an image";
    if (const auto* c = std::get_if<Clicks>(&operation)) {
        if (c->points.empty() || c->points.size() > MAX_CLICKS) return INVALID_PROMPT;
        bool include = false;
        // Coordinates are fractions of the image from 0 to 1, both ends included, and labels are
        // exactly 0 or 1. Clicks that are all labelled 0 are refused.
        for (const auto& [x, y, label] : c->points) {
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(label)) return INVALID_PROMPT;
            if (x < 0.0f || x > 1.0f || y < 0.0f || y > 1.0f) return INVALID_PROMPT;
            if (label != 0.0f && label != 1.0f) return INVALID_PROMPT;
            include = include || label == 1.0f;
        }
        if (!include) return INVALID_PROMPT;
    }
    if (const auto* t = std::get_if<Text>(&operation)) {
        if (t->text.size() > MAX_TEXT_BYTES) return INVALID_PROMPT;
        const auto parts = phrases(t->text);
        // An empty text still yields one blank part, so it is refused like "; ,".
        if (std::all_of(parts.begin(), parts.end(), blank)) return INVALID_PROMPT;
    }
    return std::nullopt;
}

// Relies on validate having passed: infinities and NaN have no JSON form. An operation without
// data is written as a bare string, the others as an object with one key, such as
// {"Clicks":[[0.5,0.25,1]]}.
std::string Request::json() const {
    std::string out = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                      ",\"temporary\":" + (temporary ? "true" : "false") + ",\"operation\":";
    if (std::holds_alternative<Prepare>(operation)) {
        out += "\"Prepare\"";
    } else if (const auto* c = std::get_if<Clicks>(&operation)) {
        out += "{\"Clicks\":[";
        for (std::size_t i = 0; i < c->points.size(); ++i) {
            out += i ? ",[" : "[";
            for (std::size_t k = 0; k < 3; ++k) {
                if (k) out += ',';
                append_float(out, c->points[i][k]);
            }
            out += ']';
        }
        out += "]}";
    } else {
        out += "{\"Text\":" + json::quoted(std::get<Text>(operation).text) + "}";
    }
    return out + "}";
}

std::expected<std::string, std::string> read_frame(int fd, std::uint32_t limit) {
    // Unsigned bytes keep values from 128 up from being sign-extended when they are widened and
    // shifted.
    unsigned char prefix[4];
    if (auto r = read_exact(fd, reinterpret_cast<char*>(prefix), 4); !r) return std::unexpected(r.error());
    const std::uint32_t length = std::uint32_t(prefix[0]) << 24 | std::uint32_t(prefix[1]) << 16 |
                                 std::uint32_t(prefix[2]) << 8 | std::uint32_t(prefix[3]);
    // Tested before the body is allocated, because the prefix alone could ask for almost 4 GiB.
    if (length > limit) return std::unexpected("SAM frame exceeds limit");
    std::string body(length, '\0');
    if (auto r = read_exact(fd, body.data(), length); !r) return std::unexpected(r.error());
    return body;
}

std::expected<Client, std::string> Client::connect(std::string_view address, const Timeouts& timeouts) {
    auto a = parse_address(address);
    if (!a) return std::unexpected("SAM endpoint must be an IP:port: " + a.error());
    if (!a->loopback) return std::unexpected("SAM endpoint must be loopback; use an SSH tunnel for remote access");

    // The socket starts non-blocking so that poll can bound the wait for the connection, which a
    // blocking connect would leave to the system.
    const int fd = ::socket(a->storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(system_text(errno));
    // The client owns the descriptor from here on, so each later error return closes it through
    // the destructor.
    Client client(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a->storage), a->length) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(system_text(errno));
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, int(timeouts.connect.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return std::unexpected(system_text(errno));
        if (ready == 0) return std::unexpected(system_text(ETIMEDOUT));
        // A socket also becomes writable when the connection attempt fails; SO_ERROR tells the two
        // outcomes apart.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return std::unexpected(system_text(errno));
        if (error != 0) return std::unexpected(system_text(error));
    }
    // Back to blocking mode, since the read and write loops treat EAGAIN as a failure. The two
    // socket options then limit how long a single recv or send may wait.
    const int flags = ::fcntl(fd, F_GETFL);
    const timeval read = to_timeval(timeouts.read), write = to_timeval(timeouts.write);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &read, sizeof read) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &write, sizeof write) != 0)
        return std::unexpected(system_text(errno));
    return client;
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
Client::Client(Client&& other) noexcept : image(other.image), fd_(std::exchange(other.fd_, -1)) {}

Client& Client::operator=(Client&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        image = other.image;
    }
    return *this;
}

Client::~Client() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::optional<std::vector<float>>, std::string> Client::request(const Request& header,
                                                                              std::span<const std::uint8_t> rgb) {
    if (auto invalid = header.validate()) return std::unexpected(*invalid);
    // The product is formed in 64 bits so that it cannot wrap in a narrower type. A 2 by 3 image
    // needs 18 bytes, a request without an image an empty buffer.
    if (std::uint64_t(header.width) * header.height * 3 != rgb.size())
        return std::unexpected("SAM RGB buffer size does not match dimensions");
    const std::string picture(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    // Both frames are sent even without an image; the second is then just four zero bytes.
    if (auto w = write_all(fd_, frame(header.json()) + frame(picture)); !w) return std::unexpected(w.error());

    auto body = read_frame(fd_, FRAME_LIMIT);
    if (!body) return std::unexpected(body.error());
    auto reply = json::parse_value(*body, FRAME_LIMIT);
    if (!reply) return std::unexpected(reply.error().message());
    // The reply is an object with a single key: "Err" with a text, or "Ok" with null for no mask
    // or an array of exactly MASK_VALUES numbers.
    if (!reply->is_object() || reply->size() != 1) return std::unexpected("invalid SAM reply");
    if (reply->contains("Err")) {
        const auto& message = (*reply)["Err"];
        if (!message.is_string()) return std::unexpected("invalid SAM reply");
        return std::unexpected(message.get<std::string>());
    }
    if (!reply->contains("Ok")) return std::unexpected("invalid SAM reply");
    const auto& ok = (*reply)["Ok"];
    if (ok.is_null()) return std::nullopt;
    if (!ok.is_array() || ok.size() != MASK_VALUES) return std::unexpected(INVALID_MASK);
    std::vector<float> logits;
    logits.reserve(MASK_VALUES);
    for (const auto& v : ok) {
        if (!v.is_number()) return std::unexpected(INVALID_MASK);
        // Beyond the float range is not a logit (and converting it would be undefined).
        const double d = v.get<double>();
        if (!(std::abs(d) <= double(std::numeric_limits<float>::max()))) return std::unexpected(INVALID_MASK);
        logits.push_back(float(d));
    }
    return logits;
}

// Unites the phrases by taking the larger logit at each position, so a pixel belongs to the result
// if it belongs to any phrase's mask. Blank phrases and phrases without a find are skipped, an
// error stops the whole run, and nullopt means that nothing was found.
std::expected<std::optional<std::vector<float>>, std::string> text_logits(const PhraseSegmenter& segment,
                                                                          std::string_view text) {
    std::optional<std::vector<float>> united;
    for (const std::string_view raw : phrases(text)) {
        const std::string_view part = base::trim_white(raw);
        if (part.empty()) continue;
        auto found = segment(part);
        if (!found) return std::unexpected(found.error().text());
        if (!*found) continue;
        std::vector<float>& logits = (*found)->first;
        if (!united) {
            united = std::move(logits);
            continue;
        }
        // If the sizes differ, only the common start is compared; the rest keeps the values
        // already there.
        const std::size_t n = std::min(united->size(), logits.size());
        for (std::size_t i = 0; i < n; ++i) (*united)[i] = logits[i] > (*united)[i] ? logits[i] : (*united)[i];
    }
    return united;
}

std::expected<std::optional<std::vector<float>>, std::string> text_logits(Sam3& model, Encoded& encoded,
                                                                          std::string_view text) {
    // The same encoded image serves each phrase, so its detector features are computed for the
    // first one and reused.
    return text_logits([&](std::string_view part) { return model.segment_text(encoded, part, 0.5f); }, text);
}

}  // namespace zorva::segment::remote
