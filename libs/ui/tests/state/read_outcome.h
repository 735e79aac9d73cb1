// What reading a state record gives in the state tests: the value written back, or the
// reader's message.
#pragma once

#include <ostream>
#include <string>

namespace zorva::ui::state::fixtures {

struct Outcome {
    bool ok;
    std::string text;
    friend bool operator==(const Outcome&, const Outcome&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Outcome& o) {
        return os << (o.ok ? "read: " : "error: ") << o.text;
    }
};

}  // namespace zorva::ui::state::fixtures
