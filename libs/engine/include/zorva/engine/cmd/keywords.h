#pragma once
// The keywords the user gave photos most recently: the built-in keyword set's nine slots.

#include <cstddef>
#include <span>
#include <string>

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::keywords {

inline constexpr std::size_t RECENT_LIMIT = 9;

// The keywords, cleaned, put first in the recent list in their given order (an earlier
// entry of the same keyword leaves its place), the list cut to nine and the library's
// preferences saved; a failed save is ignored.
void note_recent(Session& s, std::span<const std::string> keywords);

}  // namespace zorva::engine::cmd::keywords
