// 3D LUT creative profiles: `.cube` tables read from text, evaluated trilinearly, and the
// set of them one render may use, by profile names beginning "lut:".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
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

// The profiles a render may use: immutable once made, so a job that holds one renders with the
// tables it was built with whatever the library imports or deletes meanwhile. Each table
// comes with a hash of its content, which keys of rendered pictures fold in: a table
// replaced under the same name never meets a picture made with the old one.
class LutSet {
public:
    struct Entry {
        SharedLut table;
        std::uint64_t hash = 0;
    };

    // A copy with the table under the name, replacing a table of that name.
    LutSet with(std::string name, Lut3d table) const;
    // A copy without the name; the same set when it is absent.
    LutSet without(std::string_view name) const;

    // The table of a name beginning "lut:"; none for other names or when absent.
    SharedLut table(std::string_view name) const;
    // The content hash of the name's table; 0 when the set holds none under it.
    std::uint64_t hash_of(std::string_view name) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

using SharedLutSet = std::shared_ptr<const LutSet>;

// Of what the table maps (its size, domain and entries, not its title); never 0.
std::uint64_t content_hash(const Lut3d& table);

// The name begins with "lut:".
bool is_lut_profile(std::string_view name) noexcept;

}  // namespace zorva::pipeline::lut
