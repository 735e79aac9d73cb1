// Name tokens: runs of digits (with their decimal points) and runs of letters, lower-cased.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "zorva/base/unicode.h"
#include "zorva/lensdb/lensdb.h"

namespace zorva::lensdb {

namespace {

// None is both the state between tokens and the kind of any separator.
enum class Run { None, Number, Word };

bool is_alphanumeric(UChar32 c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return u_hasBinaryProperty(c, UCHAR_POSIX_ALNUM) != 0;
}

// "2.80" gives "2.8", "4.0" gives "4".
void drop_trailing_zeros(std::string& token) {
    // Only tokens with a decimal point are shortened, so "200" keeps its zeros.
    if (token.find('.') == std::string::npos || !(token[0] >= '0' && token[0] <= '9')) return;
    while (!token.empty() && token.back() == '0') token.pop_back();
    while (!token.empty() && token.back() == '.') token.pop_back();
}

}  // namespace

// Splits where the kind of character changes as well as at separators: "24-70mm F2.80" gives "24",
// "70", "mm", "f", "2.8".
std::vector<std::string> tokens(std::string_view text) {
    const std::string lower = base::to_lower(text);  // always valid UTF-8
    const auto* p = reinterpret_cast<const std::uint8_t*>(lower.data());
    const auto n = static_cast<std::int32_t>(lower.size());
    std::vector<std::string> out;
    std::string current;
    Run run = Run::None;
    auto finish = [&] {
        // A moved-from string has unspecified content, hence the clear that follows.
        if (!current.empty()) out.push_back(std::move(current));
        current.clear();
        run = Run::None;
    };
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        Run kind = Run::None;
        // A point counts only inside a number already begun, so "2.8" stays whole, while ".5"
        // gives "5".
        if (c >= '0' && c <= '9') kind = Run::Number;
        else if (c == '.' && run == Run::Number) kind = Run::Number;
        else if (c >= 0 && is_alphanumeric(c)) kind = Run::Word;
        // Must run before the new character is appended, or it would join the previous token.
        if (kind != run) finish();
        if (kind == Run::None) continue;
        run = kind;
        // Copies all bytes of the code point, from its start to the position U8_NEXT moved to.
        current.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    // Text that ends inside a token has no change of kind to close it.
    finish();
    for (auto& t : out) drop_trailing_zeros(t);
    std::erase_if(out, [](const std::string& t) { return t.empty(); });
    return out;
}

}  // namespace zorva::lensdb
