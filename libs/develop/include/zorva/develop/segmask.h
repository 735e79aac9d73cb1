#pragma once
// A stored segmentation grid: a square of logits quantised to signed bytes (steps of
// 1/8), compressed as raw DEFLATE and kept as Base64 text inside the develop document.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/base/error.h"

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"
#include "zorva/json/content.h"

namespace zorva::develop::segmask {

// Grids this large or smaller can be decoded; anything else selects nothing.
inline constexpr std::uint32_t MAX_SIDE = 1024;
// The side the segmentation engine always uses.
inline constexpr std::uint32_t GRID_SIDE = 288;
// A learned shape keeps at most this many refined grids.
inline constexpr std::size_t MAX_DETAIL = 4;
// DEFLATE level of newly written grids.
inline constexpr int COMPRESSION_LEVEL = 8;
// Logit read where no grid gives one (an index beyond the decoded cells, no main grid).
inline constexpr float MISSING_LOGIT = -16.0f;
// Quantisation: a byte b stands for the logit b / STEPS_PER_LOGIT.
inline constexpr float STEPS_PER_LOGIT = 8.0f;

class DecodeError {
public:
    DecodeError(std::string message) : message_(std::move(message)) {}  // NOLINT: a text is an error
    // A stored grid that does not decode.
    base::ErrorKind kind() const noexcept { return base::ErrorKind::Corrupt; }
    const std::string& message() const noexcept { return message_; }
    friend bool operator==(const DecodeError&, const DecodeError&) = default;

private:
    std::string message_;
};

static_assert(base::LibraryError<DecodeError>);

struct SegMask {
    std::uint32_t side = 0;
    std::string data;
    // Left, top, right, bottom in normalised image coordinates; none is the whole photo.
    std::optional<std::array<double, 4>> rect;

    // Takes the first side × side logits, row by row (fewer are stored as given and the
    // grid will not decode).
    static SegMask from_logits(std::uint32_t side, std::span<const float> logits);
    static SegMask from_logits_in(std::uint32_t side, std::span<const float> logits, double x0, double y0, double x1,
                                  double y1);

    // side × side logits, row by row; the error says why the grid is unusable.
    std::expected<std::vector<float>, DecodeError> decode() const;
    // The same, with none for a grid that cannot be decoded.
    std::optional<std::vector<float>> logits() const;
    // The covered rectangle; none when a number is not finite or it has no area.
    std::optional<geom::Rect> bounds() const;

    friend bool operator==(const SegMask&, const SegMask&) = default;
};

// One logit as stored: ×8, halves away from zero, clamped to ±127; NaN is 0.
std::int8_t quantise(float logit);

// The logit at normalised image position (x, y): bilinear between the four nearest cell
// centres, positions beyond the rectangle taking the border cells.
float sample_logit(std::span<const float> logits, std::uint32_t side, const geom::Rect& bounds, double x, double y);

// Reads a "detail" list: the first MAX_DETAIL entries, the rest skipped unread.
json::Result<std::vector<SegMask>> de_detail(const json::Content& content);

// The field codec of "detail" lists (written as a plain list).
struct DetailCodec {
    static void write(json::Writer& w, const std::vector<SegMask>& v);
    static json::Result<void> read(json::Source& s, std::vector<SegMask>& out);
};

}  // namespace zorva::develop::segmask

namespace zorva::json {

// {"side":…,"data":…,"rect":[…]} ("rect" only when present), or [side, data(, rect)].
template <>
struct Codec<develop::segmask::SegMask> {
    static void write(Writer& w, const develop::segmask::SegMask& v);
    static Result<void> read(Source& s, develop::segmask::SegMask& out);
};

}  // namespace zorva::json
