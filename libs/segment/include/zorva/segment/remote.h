#pragma once
// A segmentation server reached on the loopback address (usually the local end of the user's
// SSH tunnel): where it is, the requests and their checks, the frames on the connection and
// the checks of the replies; and `text_logits`, a description of several phrases turned into
// one grid of mask logits by a loaded model.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorva/segment/error.h"

namespace zorva::segment {
class Sam3;
struct Encoded;
}  // namespace zorva::segment

namespace zorva::segment::remote {

// The variable that names the server's address.
inline constexpr const char* ADDRESS_VARIABLE = "ZORVA_SAM3_REMOTE";

inline constexpr std::uint32_t MAX_SIDE = 1008;
inline constexpr std::size_t MAX_CLICKS = 64;
inline constexpr std::size_t MAX_TEXT_BYTES = 4096;
inline constexpr std::uint32_t FRAME_LIMIT = 4'194'304;
inline constexpr std::size_t MASK_VALUES = 288 * 288;

// The variable's value, unchanged, when it is set and holds more than white space; else none.
std::optional<std::string> configured();

struct Prepare {};
// x and y as fractions of the picture, label 1 (include) or 0 (exclude).
struct Clicks {
    std::vector<std::array<float, 3>> points;
};
struct Text {
    std::string text;
};
using Operation = std::variant<Prepare, Clicks, Text>;

// The request header; width and height are 0 when no picture is attached.
struct Request {
    std::uint32_t width = 0, height = 0;
    bool temporary = false;  // a one-off picture the server must not keep
    Operation operation;

    // The error text of a request the server must not be sent.
    std::optional<std::string> validate() const;
    // Compact JSON, keys in the order above.
    std::string json() const;
};

// One frame's body from `fd`: a 32-bit big-endian length, refused above `limit` before any of
// the body is read, then exactly that many bytes.
std::expected<std::string, std::string> read_frame(int fd, std::uint32_t limit);

struct Timeouts {
    std::chrono::milliseconds connect{5'000}, read{540'000}, write{30'000};
};

class Client {
public:
    // "IP:port" or "[IPv6]:port" of a loopback address only; checked before connecting.
    static std::expected<Client, std::string> connect(std::string_view address, const Timeouts& timeouts = {});
    Client(Client&& other) noexcept;
    Client& operator=(Client&& other) noexcept;
    ~Client();

    // The mask logits (288 × 288, row by row), or none when the server found nothing.
    std::expected<std::optional<std::vector<float>>, std::string> request(const Request& header,
                                                                          std::span<const std::uint8_t> rgb);

    // The key of the image the server holds for this connection; the caller keeps it.
    std::optional<std::uint64_t> image;

private:
    explicit Client(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// One phrase's mask logits and score, or nothing when it matches nothing.
using PhraseSegmenter =
    std::function<std::expected<std::optional<std::pair<std::vector<float>, float>>, Error>(std::string_view)>;

// The text split at ";" and ",", each non-blank part segmented in order and the masks found
// united cell by cell (the larger value); none when no part found anything.
std::expected<std::optional<std::vector<float>>, std::string> text_logits(const PhraseSegmenter& segment,
                                                                          std::string_view text);
// With the model's text path at the score threshold 0.5.
std::expected<std::optional<std::vector<float>>, std::string> text_logits(Sam3& model, Encoded& encoded,
                                                                          std::string_view text);

}  // namespace zorva::segment::remote
