// 3D LUT creative profiles: `.cube` tables read from text, kept in a process-wide registry
// under profile names beginning "lut:", and evaluated trilinearly.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::pipeline::lut {

inline constexpr std::string_view PROFILE_PREFIX = "lut:";

struct Lut3d {
    static constexpr std::size_t MIN_SIZE = 2;
    static constexpr std::size_t MAX_SIZE = 256;

    // size³ rows in file order: red fastest, then green, then blue (r + size·(g + size·b)).
    std::vector<std::array<float, 3>> data;
    std::optional<std::string> title;
    std::size_t size = 0;
    std::array<float, 3> domain_min{0, 0, 0};
    std::array<float, 3> domain_max{1, 1, 1};

    // The table of a `.cube` text, or the message for the user.
    static std::expected<Lut3d, std::string> parse_cube(std::string_view text);

    // Trilinear lookup of a colour mapped from the domain onto the table (clamped to it);
    // the result is not clamped.
    std::array<float, 3> apply(const std::array<float, 3>& rgb) const noexcept;

    friend bool operator==(const Lut3d&, const Lut3d&) = default;
};

using SharedLut = std::shared_ptr<const Lut3d>;

// Stores the table under the name, replacing a table of that name; a render that holds the
// old one keeps it.
void register_profile(const std::string& name, Lut3d table);
// Removes the name; nothing happens when it is absent.
void unregister_profile(std::string_view name);
// The registered table of a name beginning "lut:"; none for other names or when absent.
SharedLut get(std::string_view name);
// The name begins with "lut:".
bool is_lut_profile(std::string_view name) noexcept;

}  // namespace zorva::pipeline::lut
