/*
 * Bridges compact texts and standard strings by copying, comparing and streaming them; lists are
 * equal only with the same length and the same texts in the same order.
 */
#include "zorva/catalog/model/compact_text.h"

#include <algorithm>
#include <ostream>

namespace zorva::catalog::model {

std::vector<std::string> plain_texts(std::span<const CompactText> texts) {
    return {texts.begin(), texts.end()};
}

bool operator==(const TextList& a, const std::vector<std::string>& b) noexcept {
    return std::ranges::equal(a, b, [](const CompactText& x, const std::string& y) { return x == y; });
}

std::ostream& operator<<(std::ostream& out, const CompactText& text) { return out << text.str(); }

}  // namespace zorva::catalog::model
