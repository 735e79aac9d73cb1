// The client's exchanges: the greeting, and one tile per request on a connection taken from
// the idle list (or opened), given back only after a whole successful exchange.

#include "zorva/denoise/remote.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "connection.h"
#include "zorva/denoise/remote_wire.h"
#include "zorva/json/value_dump.h"

namespace zorva::denoise::remote {
namespace {

using denoise_core::run::Error;
using nlohmann::json;
using wire::Connection;
constexpr int PROTOCOL = 1;

// The step through unsigned char matters: std::tolower is undefined for a negative char, which a
// byte above 127 can be.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A missing member, one of another type and a parent that is no object all give the empty text, so
// a caller sees no difference between them and "".
std::string text_member(const json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A non-negative integer member.
std::optional<std::uint64_t> count_member(const json& object, const char* name) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    // A value of 5 held as a signed integer still counts, while -1, 5.0 and "5" give nothing.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

// The newline ends the header, so the payload of a run request can follow it directly.
std::expected<void, std::string> send_header(Connection& connection, const json& header) {
    const std::string line = zorva::json::dump_text_replacing(header) + "\n";
    return connection.write({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

}  // namespace

// The hash is lowered once here, so the comparison in hello() ignores letter case. The trust
// setting is read from the member, because the parameter has already been moved from.
Remote::Remote(std::string_view address, std::string token, std::string_view sha256, std::uint64_t tile, Seams seams)
    : token_(std::move(token)), sha256_(lower_ascii(sha256)), tile_(tile), seams_(std::move(seams)) {
    detail::Target target = detail::target_of(address);
    address_ = std::move(target.address);
    host_ = std::move(target.host);
    port_ = target.port;
    tls_ = target.tls;
    control_.read_timeout = IO_TIMEOUT;
    control_.trust_pem = seams_.trust_pem;
}

Remote::~Remote() = default;

// Replaces each occurrence of the token by three stars. The search resumes after the stars, so a
// token such as "*" can't match its own replacement and loop for ever. An empty token would match
// at every position, hence the early return.
std::string Remote::redacted(std::string text) const {
    if (token_.empty()) return text;
    for (std::size_t at = 0; (at = text.find(token_, at)) != std::string::npos; at += 3) text.replace(at, token_.size(), "***");
    return text;
}

// The address is put in before the redaction, so a token that appears in the address is hidden
// too.
Error Remote::failure(const std::string& text) const { return Error::run(redacted("remote " + address_ + ": " + text)); }

std::expected<std::unique_ptr<Connection>, std::string> Remote::connect() {
    return detail::open({address_, host_, port_, tls_}, !token_.empty(), seams_, control_);
}

void Remote::give_back(std::unique_ptr<Connection> connection) {
    const std::lock_guard lock(idle_mutex_);
    idle_.push_back(std::move(connection));
}

std::optional<std::string> Remote::last_error() const {
    const std::lock_guard lock(last_error_mutex_);
    return last_error_;
}

// Greets on a new connection and compares the server's model and tile with this client's. The
// connection joins the idle list only when both agree; on an earlier return its unique_ptr
// destroys it.
std::expected<ServerInfo, Error> Remote::hello() {
    auto connection = connect();
    if (!connection) return std::unexpected(failure(connection.error()));
    if (auto sent = send_header(**connection, {{"op", "hello"}, {"token", token_}, {"v", PROTOCOL}}); !sent)
        return std::unexpected(failure(sent.error()));
    auto header = wire::reply(**connection);
    if (!header) return std::unexpected(failure(header.error()));
    const json model = header->contains("model") ? (*header)["model"] : json();
    // The server's texts are redacted as well, since it could send the token back in one of them.
    // A missing tile reads as 0 and then fails the comparison with a nonzero tile_.
    ServerInfo info{address_, redacted(text_member(*header, "device")),
                    ModelId{redacted(text_member(model, "id")), redacted(text_member(model, "version")),
                            redacted(text_member(model, "sha256"))},
                    count_member(*header, "tile").value_or(0)};
    if (info.model.sha256.empty() || lower_ascii(info.model.sha256) != sha256_)
        return std::unexpected(failure("it runs another model (" + info.model.id + " " + info.model.version + ")"));
    if (info.tile != tile_)
        return std::unexpected(failure("it runs " + std::to_string(info.tile) + "-cell tiles, this model " + std::to_string(tile_)));
    give_back(std::move(*connection));
    return info;
}

// Sends a header line and the packed tile, then reads an answer of the same form. A failure can
// leave the stream anywhere between those parts, so the caller must not reuse the connection after
// one.
std::expected<std::vector<float>, std::string> Remote::exchange(Connection& connection, std::span<const float> input) {
    auto packed = wire::pack(input);
    if (!packed) return std::unexpected(packed.error());
    const json header{{"bytes", packed->size()}, {"model", sha256_}, {"op", "run"}, {"tile", tile_}, {"token", token_},
                      {"v", PROTOCOL}};
    if (auto sent = send_header(connection, header); !sent) return std::unexpected(sent.error());
    if (auto sent = connection.write(*packed); !sent) return std::unexpected(sent.error());
    auto answer = wire::reply(connection);
    if (!answer) return std::unexpected(answer.error());
    // An absent tile is an empty optional, which is unequal to any number, so it is refused here
    // too.
    if (count_member(*answer, "tile") != tile_) return std::unexpected("the answer is for another tile size");
    const auto bytes = count_member(*answer, "bytes");
    if (!bytes) return std::unexpected("an answer without its size");
    // Three colours at twice the tile's side: 3 × (2 × 64)² = 49152 values for a tile of 64. Their
    // halves take 98304 bytes, so the largest payload accepted is 102400.
    const std::uint64_t n = 12 * tile_ * tile_;
    // This must come before the allocation, or the size the server announces would decide how much
    // memory is taken.
    if (*bytes > 2 * n + 4096) return std::unexpected("payload larger than its tile");
    std::vector<std::uint8_t> payload(*bytes);
    if (auto read = connection.read_exact(payload); !read) return std::unexpected(read.error());
    return wire::unpack(payload, n);
}

// An empty optional means the tile was not tried, because of too many failures or too many
// requests in flight; an error inside it means it was tried and failed. A success does not lower
// the failure count.
std::optional<std::expected<std::vector<float>, Error>> Remote::try_run(std::span<const float> input) {
    if (failures_.load() >= FAILURES_GIVEN_UP) return std::nullopt;
    // The slot is taken first and undone if the old count had already reached the limit. Checking
    // first and adding later would let two threads take the last slot.
    if (in_flight_.fetch_add(1) >= IN_FLIGHT_LIMIT) {
        in_flight_.fetch_sub(1);
        return std::nullopt;
    }
    // Once the slot is held, an error return must go through here, or the slot stays taken for
    // good.
    const auto failed = [&](Error error) -> std::expected<std::vector<float>, Error> {
        in_flight_.fetch_sub(1);
        failures_.fetch_add(1);
        const std::lock_guard lock(last_error_mutex_);
        last_error_ = error.message();
        return std::unexpected(std::move(error));
    };
    if (input.size() != 4 * tile_ * tile_)
        return failed(Error::message(redacted("a tile of " + std::to_string(input.size()) + " samples for " +
                                              std::to_string(tile_) + "-cell tiles")));
    // The lock covers just the pop, so other threads are not held up while this one connects or
    // waits for an answer.
    std::unique_ptr<Connection> connection;
    {
        const std::lock_guard lock(idle_mutex_);
        if (!idle_.empty()) {
            connection = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!connection) {
        auto opened = connect();
        if (!opened) return failed(failure(opened.error()));
        connection = std::move(*opened);
    }
    // If this fails, the connection is destroyed on return; kept, it could hand the rest of this
    // answer to the next tile.
    auto output = exchange(*connection, input);
    if (!output) return failed(failure(output.error()));
    // The connection goes back before the slot is freed, so a caller admitted by that slot can
    // find it idle.
    give_back(std::move(connection));
    in_flight_.fetch_sub(1);
    return std::move(*output);
}

}  // namespace zorva::denoise::remote
