#pragma once
// The toolkit's text edit keeps characters in 16 bits: characters beyond U+FFFF are handed
// to it as private-use stand-ins (U+E000 on, skipping any the text itself holds) and
// restored on the way back.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::ui::kit {

class StandIns {
public:
    static constexpr char32_t FIRST = 0xe000, LAST = 0xf8ff;
    // The text with a stand-in for each character beyond U+FFFF (the same one for the same
    // character); ill-formed UTF-8 is repaired first.
    std::string hide(std::string_view text);
    // The stand-ins replaced by their characters again.
    std::string restore(std::string_view text) const;

private:
    std::vector<std::pair<char32_t, char32_t>> pairs_;  // stand-in, character
};

}  // namespace zorva::ui::kit
