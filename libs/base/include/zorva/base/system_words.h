#pragma once
// A system error number in the user's words, beside its kind (error.h): why it failed, as a
// clause that reads after a colon ("the disk is full"), and what the user can do about it, a
// sentence ("Free some space on the disk, then try again."). English texts, which the UI
// translates where it shows them; the system's own description stays in the log.

#include <optional>
#include <string_view>

namespace zorva::base {

struct SystemWords {
    std::string_view why;
    std::string_view remedy;
};

// The words for `err`; none: a failure the system gave no number for.
SystemWords system_words(std::optional<int> err) noexcept;

}  // namespace zorva::base
