// The description's rules, checked in a fixed order: the first one broken is the one reported.

#include <fmt/format.h>

#include <cmath>

#include "zorva/base/unicode.h"
#include "zorva/denoise_core/manifest/manifest.h"

namespace zorva::denoise_core::manifest {

namespace {

// One text for each way an address can fail, so the caller isn't told which check refused it.
constexpr std::string_view ADDRESS_RULE = "must be an https:// address of at most 500 characters";

// A newline is let through for texts of several lines, but a tab, a carriage return, DEL and 128
// to 159 are not.
bool is_control(char32_t c) { return (c < 32 && c != U'\n') || (c >= 127 && c <= 159); }

}  // namespace

// Returns the broken rule, or nothing when the text is good. Length is counted in code points, not
// bytes, so an `é` stored as two bytes of UTF-8 uses up one of the `max` characters. Both limits
// are inclusive.
std::optional<std::string> text(std::string_view value, std::size_t min, std::size_t max) {
    const std::u32string points = base::code_points(value);
    if (points.size() < min || points.size() > max) return fmt::format("must be {} to {} characters", min, max);
    for (char32_t c : points)
        if (is_control(c)) return std::string("must not contain control characters");
    return std::nullopt;
}

// A missing address is valid; one that is present must pass in full.
std::optional<std::string> url(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string& v = *value;
    bool ok = v.size() >= 8 && v.size() <= 500 && v.starts_with("https://");
    if (ok) {
        for (char32_t c : base::code_points(v)) {
            // Stricter than is_control(): here a newline is refused too, and so is white space
            // beyond ASCII.
            if ((c < 32) || (c >= 127 && c <= 159) || base::is_white_space(c)) {
                ok = false;
                break;
            }
        }
    }
    if (ok) return std::nullopt;
    return std::string(ADDRESS_RULE);
}

// Each label is the name shown to the user, such as `sizeBytes`, and ManifestError::message() puts
// it before the rule.
std::expected<void, ManifestError> validate(const DenoiserManifest& m) {
    auto broken = [](std::string_view label, std::string rule) {
        return std::unexpected(ManifestError::invalid(std::string(label), std::move(rule)));
    };
    if (!licence::valid_id(m.id))
        return broken("id", "1 to 64 lowercase letters, digits, `.`, `_` or `-`, starting with a letter or digit");
    // Holds a reference into `m`, so no string is copied; the table must not outlive this call.
    struct TextField {
        std::string_view label;
        const std::string& value;
        std::size_t min, max;
    };
    // A minimum of 0 lets a field be empty: only the name and the version must have text.
    const TextField texts[] = {{"name", m.name, 1, 80},
                               {"version", m.version, 1, 40},
                               {"provenance", m.provenance, 0, 1000},
                               {"licence.name", m.licence.name, 0, 80},
                               {"licence.notice", m.licence.notice, 0, 2000}};
    for (const TextField& t : texts)
        if (auto rule = text(t.value, t.min, t.max)) return broken(t.label, std::move(*rule));
    if (auto rule = url(m.licence.url)) return broken("licence.url", std::move(*rule));
    if (auto rule = url(m.source)) return broken("source", std::move(*rule));
    if (m.sha256) {
        bool hex = m.sha256->size() == 64;
        // Once false, `hex` stays false; capital A to F are refused.
        for (char c : *m.sha256) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        if (!hex) return broken("sha256", "must be 64 lowercase hex digits");
    }
    if (m.size_bytes && (*m.size_bytes < 1 || *m.size_bytes > MAX_NETWORK_BYTES))
        return broken("sizeBytes", fmt::format("must be between 1 and {}", MAX_NETWORK_BYTES));
    if (m.tile % 16 != 0 || m.tile < 64 || m.tile > 2048) return broken("tile", "must be a multiple of 16 from 64 to 2048");
    // The doubling is done in 64 bits so that a huge overlap can't wrap round and pass. With a
    // tile of 256, an overlap of 126 passes (252 < 256) and 128 fails.
    if (m.overlap < 16 || m.overlap % 2 != 0 || 2 * std::uint64_t{m.overlap} >= m.tile)
        return broken("overlap", "must be even, at least 16 and less than half the tile");
    if (m.gain) {
        const float nominal = m.gain->nominal;
        // NaN compares false with both limits, so without isfinite() it would pass as a valid
        // gain.
        if (!std::isfinite(nominal) || nominal < 0.000001f || nominal > 1000000000000.0f)
            return broken("gain.nominal", "must be between 0.000001 and 1000000000000");
        const float deviation = m.gain->max_deviation;
        if (!std::isfinite(deviation) || deviation < 0.0f || deviation > 0.5f)
            return broken("gain.maxDeviation", "must be between 0 and 0.5");
    }
    return {};
}

// Invalid leaves the switch for the last return, which also gives the function a result on every
// path.
base::ErrorKind ManifestError::kind() const noexcept {
    switch (variant_) {
        case Variant::TooLarge: return base::ErrorKind::TooLarge;
        case Variant::NotJson: return base::ErrorKind::Malformed;
        case Variant::Invalid: break;
    }
    return base::ErrorKind::Invalid;
}

std::string ManifestError::message() const {
    switch (variant_) {
        case Variant::TooLarge: return fmt::format("a manifest may be at most {} bytes", MAX_MANIFEST_BYTES);
        case Variant::NotJson: return "not a denoise-model manifest: " + detail_;
        case Variant::Invalid: break;
    }
    // For a bad tile this reads: `tile` is not valid: must be a multiple of 16 from 64 to 2048.
    return "`" + label_ + "` is not valid: " + detail_;
}

}  // namespace zorva::denoise_core::manifest
