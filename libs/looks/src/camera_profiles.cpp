// Reading one camera profile: its JSON, the checks that make it usable, and the file itself,
// read through one descriptor so that a file swapped for a FIFO or a device after it was
// looked at is refused instead of blocking the loading thread.
#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>

#include <sys/stat.h>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/color/matrix.h"
#include "zorva/looks/camera_profiles.h"
#include "zorva/fsx/read.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/writer.h"

template struct zorva::json::Codec<zorva::looks::camera_profiles::CameraProfile>;

namespace zorva::looks::camera_profiles {
namespace {

// Why a profile as read cannot be used: unsupported for another version, malformed for values
// outside what a profile holds; none when it is usable.
std::optional<base::ErrorKind> unusable(const CameraProfile& p) {
    if (p.version != 1) return base::ErrorKind::Unsupported;
    if (p.model.empty()) return base::ErrorKind::Malformed;
    color::Mat3 m;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            const double v = p.matrix[r][c];
            if (!std::isfinite(v) || !(std::abs(v) < 8.0)) return base::ErrorKind::Malformed;
            m.m[r * 3 + c] = v;
        }
    }
    if (!(std::abs(m.det()) >= 1e-300)) return base::ErrorKind::Malformed;
    if (p.hue_sat && !p.hue_sat->within_limits()) return base::ErrorKind::Malformed;
    return std::nullopt;
}

base::ErrorCause failure(base::ErrorKind kind, std::string message) { return {kind, std::move(message)}; }

}  // namespace

void HueSatAsRead::write(json::Writer& w, const std::optional<HsvTable>& table) {
    json::Codec<std::optional<HsvTable>>::write(w, table);
}

json::Result<void> HueSatAsRead::read(json::Source& s, std::optional<HsvTable>& out) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind == json::Kind::Null) {
        out.reset();
        return s.get_null();
    }
    HsvTable table;
    if (auto r = raw::profile::read_hsv_table_as_is(s, table); !r) return r;
    out = std::move(table);
    return {};
}

std::string file_name(std::string_view model) {
    std::string out;
    for (const char32_t c : base::code_points(base::trim_white(model))) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        out += kept ? static_cast<char>(c) : '_';
    }
    return out + ".json";
}

std::expected<CameraProfile, base::ErrorCause> parse(std::string_view bytes, std::string_view name) {
    auto profile = json::from_text<CameraProfile>(bytes);
    if (!profile) {
        return std::unexpected(failure(profile.error().kind(), fmt::format("{}: {}", name, profile.error().message())));
    }
    if (const auto kind = unusable(*profile)) {
        return std::unexpected(failure(*kind, fmt::format("{}: not a usable camera profile (version {}, model {})",
                                                          name, profile->version, json::quoted(profile->model))));
    }
    return std::move(*profile);
}

std::expected<CameraProfile, base::ErrorCause> load(const std::filesystem::path& path) {
    const std::string shown = path.string();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        return std::unexpected(
            base::ErrorCause::of_errno(err, fmt::format("{}: {}", shown, fsx::IoError::from_errno(err).message())));
    }
    if (static_cast<std::uint64_t>(st.st_size) > MAX_FILE_BYTES) {
        return std::unexpected(failure(base::ErrorKind::TooLarge,
                                       fmt::format("{}: {} bytes is too large for a camera profile", shown, st.st_size)));
    }
    // The file may have grown or been replaced since: the read checks it again on its descriptor.
    auto bytes = fsx::read_regular(path, MAX_FILE_BYTES);
    if (!bytes) {
        return std::unexpected(failure(bytes.error().kind(), fmt::format("{}: {}", shown, bytes.error().message())));
    }
    return parse(*bytes, shown);
}

}  // namespace zorva::looks::camera_profiles
