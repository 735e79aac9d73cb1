// The rules of a face-model description, in the order they are reported, and the speed text.

#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "../first_characters.h"
#include "zorva/faces/manifest/manifest.h"

namespace zorva::faces::manifest {
namespace rules {

// Returns the failure already wrapped, so a function that yields a Check can return it directly.
// The field name is copied into an owned string, so a view of a literal is enough.
std::unexpected<ManifestError> invalid(std::string_view field, std::string message) {
    return std::unexpected(ManifestError::invalid(std::string(field), std::move(message)));
}

// A newline passes, so longer texts may have several lines, while a tab is refused. The second
// range takes in DEL and the C1 controls.
bool control(char32_t c) { return (c < 0x20 && c != U'\n') || (c >= 0x7F && c <= 0x9F); }

// Shortest decimal digits that read back to the same float ("-1", "0.01", "1000").
std::string shortest(float v) {
    // The shortest form of a float fits well within 32 characters, so the error code is not looked
    // at. to_chars writes no terminating zero; the end pointer gives the length.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

bool hex_digest(std::string_view s) {
    // Uppercase digits fail as well, so a digest has a single accepted spelling.
    if (s.size() != 64) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// One digit after the point, rounded from the float's exact value (ties to even), without
// a final ".0".
std::string factor(float v) {
    // Widening to double is exact and adds no rounding of its own. 1.25 is a tie and gives "1.2";
    // 3.0 gives "3.0", then "3".
    std::string s = fmt::format("{:.1f}", static_cast<double>(v));
    if (s.ends_with(".0")) s.resize(s.size() - 2);
    return s;
}

}  // namespace rules

using namespace rules;

// Reasons other than the two named here count as Invalid, so a newly added reason lands there
// unless it gets its own case.
base::ErrorKind ManifestError::kind() const noexcept {
    switch (reason_) {
        case Reason::TooLarge: return base::ErrorKind::TooLarge;
        case Reason::NotJson: return base::ErrorKind::Malformed;
        default: return base::ErrorKind::Invalid;
    }
}

// The field name is used just for the default reasons; TooLarge ignores both stored strings and
// quotes the limit itself.
std::string ManifestError::message() const {
    switch (reason_) {
        case Reason::TooLarge: return fmt::format("a manifest may be at most {} bytes", MAX_TEXT_BYTES);
        case Reason::NotJson: return "not a face-model manifest: " + detail_;
        default: return "`" + field_ + "` is not valid: " + detail_;
    }
}

bool valid_id(std::string_view id) {
    // The size is in bytes, which equals characters here because the loop accepts ASCII alone.
    if (id.empty() || id.size() > 64) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // Punctuation is refused in first place: "a.b" passes, ".a" and "-a" do not.
        if (!plain && (i == 0 || (c != '.' && c != '_' && c != '-'))) return false;
    }
    return true;
}

// Lengths are counted in code points, not bytes, so an accented letter stored as one code point
// counts once. A min of 0 lets the text be empty.
Check text(std::string_view field, std::string_view value, std::size_t min, std::size_t max) {
    const std::u32string chars = base::code_points(value);
    if (chars.size() < min || chars.size() > max) return invalid(field, fmt::format("must be {} to {} characters", min, max));
    for (const char32_t c : chars)
        if (control(c)) return invalid(field, "must not contain control characters");
    return {};
}

Check url(std::string_view field, const std::optional<std::string>& value) {
    if (!value) return {};
    const std::string_view v = *value;
    bool ok = v.size() >= 8 && v.size() <= 500 && v.starts_with("https://");
    // control() lets a newline through, so the loop adds its own test for values below 0x20 and
    // also refuses white space outside ASCII.
    if (ok)
        for (const char32_t c : base::code_points(v))
            if (control(c) || c < 0x20 || base::is_white_space(c)) ok = false;
    if (!ok) return invalid(field, "must be an https:// address of at most 500 characters");
    return {};
}

// An absent value passes and both bounds are inclusive. NaN and infinities fail, whatever the
// range.
Check ratio(std::string_view field, std::optional<float> value, float lo, float hi) {
    if (!value || (std::isfinite(*value) && *value >= lo && *value <= hi)) return {};
    return invalid(field, "must be a number from " + shortest(lo) + " to " + shortest(hi));
}

// Stops at the first broken rule, so moving a check changes which message is reported for a
// description with several faults.
Check validate(const ModelManifest& m) {
    if (!valid_id(m.id))
        return invalid("id", "must be 1 to 64 characters: lowercase letters and digits, then also '.', '_' or '-'");
    // The rows hold references into m, so no text is copied. Name and version need at least one
    // character; the others may be empty.
    const struct {
        const char* field;
        const std::string& value;
        std::size_t min, max;
    } texts[] = {{"name", m.name, 1, 120},
                 {"version", m.version, 1, 40},
                 {"licence.name", m.licence.name, 0, 80},
                 {"licence.notice", m.licence.notice, 0, 800},
                 {"provenance", m.provenance, 0, 800}};
    for (const auto& t : texts)
        if (auto r = text(t.field, t.value, t.min, t.max); !r) return r;
    if (auto r = url("licence.url", m.licence.url); !r) return r;
    if (auto r = url("source", m.source); !r) return r;
    if (m.sha256 && !hex_digest(*m.sha256)) return invalid("sha256", "must be 64 lowercase hexadecimal digits");
    if (m.size_bytes && (*m.size_bytes < 1 || *m.size_bytes > MAX_MODEL_BYTES))
        return invalid("sizeBytes", fmt::format("must be 1 to {}", MAX_MODEL_BYTES));
    for (const std::uint32_t side : {m.input.width, m.input.height})
        if (side < 16 || side > 4096) return invalid("input.width/height", "must be 16 to 4096");
    for (const float v : m.input.mean)
        if (!std::isfinite(v) || std::abs(v) > 1000.0f) return invalid("input.mean", "must be finite numbers within ±1000");
    // The magnitude is tested, so -0.5 passes while 0.0005 fails, unlike a mean, which may be
    // zero.
    for (const float v : m.input.std)
        if (!std::isfinite(v) || std::abs(v) < 0.001f || std::abs(v) > 1000.0f)
            return invalid("input.std", "must be finite, not zero, within ±1000");
    // The output alternative and the role must agree. The else branch counts on there being just
    // two alternatives: std::get would throw on a third.
    if (const auto* e = std::get_if<Embedding>(&m.output)) {
        if (m.role != Role::Embedder) return invalid("output", "an embedding output needs the embedder role");
        if (e->dim < 1 || e->dim > 4096) return invalid("output.dim", "must be 1 to 4096");
    } else {
        const auto& d = std::get<DetectorOutput>(m.output);
        if (m.role != Role::Detector) return invalid("output", "a detector output needs the detector role");
        if (d.decoder != "yunet-v2") return invalid("output.decoder", "unknown decoder `" + first_characters(d.decoder, 40) + "`");
    }
    if (auto r = ratio("thresholds.matchCosine", m.thresholds.match_cosine, -1.0f, 1.0f); !r) return r;
    if (auto r = ratio("thresholds.score", m.thresholds.score, 0.0f, 1.0f); !r) return r;
    if (auto r = ratio("thresholds.nmsIou", m.thresholds.nms_iou, 0.0f, 1.0f); !r) return r;
    return ratio("speed", m.speed, 0.01f, 1000.0f);
}

// Speeds between the two limits read as equal. 2.5 gives "2.5× faster than", and 0.5 is inverted
// to 2 and gives "2× slower than". The limits are nearly reciprocal (1 / 1.15 is about 0.87), so
// the band is about equally wide in both directions.
std::string describe_speed(float speed) {
    constexpr const char* MODEL = "a ResNet-100 model";
    // Has to come before the inversion in the last line, which would turn zero into infinity. Such
    // speeds give an empty text.
    if (!std::isfinite(speed) || speed <= 0.0f) return {};
    if (speed >= 1.15f) return factor(speed) + "× faster than " + MODEL;
    if (speed > 0.87f) return std::string("Same speed as ") + MODEL;
    return factor(1.0f / speed) + "× slower than " + MODEL;
}

}  // namespace zorva::faces::manifest
