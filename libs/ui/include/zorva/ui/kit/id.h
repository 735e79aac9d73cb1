#pragma once
// Widget ids: 64-bit hashes of a path of salts, the same in every frame and every run.

#include <cstdint>
#include <functional>
#include <string_view>

namespace zorva::ui::kit {

class Id {
public:
    constexpr Id() = default;
    static Id of(std::string_view salt);
    static Id of(std::uint64_t salt);
    // This id salted further (a child's id).
    Id with(std::string_view salt) const;
    Id with(std::uint64_t salt) const;

    constexpr std::uint64_t value() const { return value_; }
    constexpr bool is_none() const { return value_ == 0; }
    constexpr bool operator==(const Id&) const = default;
    static constexpr Id none() { return {}; }

private:
    explicit constexpr Id(std::uint64_t v) : value_(v) {}
    std::uint64_t value_ = 0;
};

}  // namespace zorva::ui::kit

template <>
struct std::hash<zorva::ui::kit::Id> {
    std::size_t operator()(zorva::ui::kit::Id id) const noexcept { return static_cast<std::size_t>(id.value()); }
};
