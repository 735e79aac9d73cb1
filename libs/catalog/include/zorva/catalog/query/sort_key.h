/*
 * Defines the sort keys and the JSON name of each.
 */
#pragma once
// The browser's sort keys, in their fixed order.

#include <array>
#include <cstdint>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::catalog::query {

enum class SortKey : std::uint8_t { CaptureDate, ImportDate, EditDate, FileName, Rating, FileSize, Random };

// The argument carries only the type, so argument-dependent lookup finds this overload without a
// SortKey value.
constexpr auto json_enum(std::type_identity<SortKey>) {
    // The array's size is deduced, so leaving out a new key's name still compiles here.
    return std::array{json::name(SortKey::CaptureDate, "captureDate"), json::name(SortKey::ImportDate, "importDate"),
                      json::name(SortKey::EditDate, "editDate"),       json::name(SortKey::FileName, "fileName"),
                      json::name(SortKey::Rating, "rating"),           json::name(SortKey::FileSize, "fileSize"),
                      json::name(SortKey::Random, "random")};
}

}  // namespace zorva::catalog::query
