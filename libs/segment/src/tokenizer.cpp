// The tokenizer's workings: the byte table, the merge ranks, word splitting and the BPE loop.

#include "zorva/segment/tokenizer.h"

#include <unicode/uchar.h>

#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>

#include "zorva/base/unicode.h"
#include "zorva/json/read.h"

namespace zorva::segment::tokenizer {
namespace {

// Turns a phrase into a fixed-length row of token ids and a mask of the positions in use. The text
// is normalised and split into words, each word's bytes become printable symbols, and neighbouring
// symbols are merged in the order set by the merge file until no known pair is left. The symbols
// are then looked up in the vocabulary. Vocabulary and ranks are filled when the tokenizer is
// built, and encoding only reads them.
constexpr std::size_t KEPT_IDS = 31;  // start token included, before the end token

std::array<std::string, 256> byte_table() {
    std::array<std::string, 256> table;
    char32_t next = 0x100;
    for (int b = 0; b < 256; ++b) {
        // Printable bytes stand for themselves and the other 68 take code points from 0x100
        // upwards in byte order: byte 0 becomes U+0100 and the space U+0120. Each byte thus has
        // its own visible symbol, and the vocabulary keys depend on this exact order.
        const bool same = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174);
        base::append_utf8(table[std::size_t(b)], same ? char32_t(b) : next++);
    }
    return table;
}

// The whole file as valid UTF-8, or "<name>: " and the system's text.
std::expected<std::string, Error> read_text(const std::filesystem::path& folder, const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) return std::unexpected(model_error(std::string(name) + ": " + std::generic_category().message(errno)));
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::unexpected(model_error(std::string(name) + ": " + std::generic_category().message(errno)));
    std::string text = std::move(out).str();
    if (!base::is_valid_utf8(text))
        return std::unexpected(model_error(std::string(name) + ": " + std::generic_category().message(EILSEQ)));
    return text;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }

bool is_numeric(char32_t c) {
    const auto type = u_charType(UChar32(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Length of the contraction word at `at` (an apostrophe), 0 if none.
std::size_t contraction(const std::u32string& s, std::size_t at) {
    if (s[at] != U'\'') return 0;
    // Only lower case is compared, as the text was lowered before. What follows the match is not
    // looked at, so "'tis" splits into "'t" and "is".
    if (at + 2 < s.size()) {
        const char32_t a = s[at + 1], b = s[at + 2];
        if ((a == U'r' && b == U'e') || (a == U'v' && b == U'e') || (a == U'l' && b == U'l')) return 3;
    }
    if (at + 1 < s.size()) {
        const char32_t a = s[at + 1];
        if (a == U'd' || a == U'm' || a == U's' || a == U't') return 2;
    }
    return 0;
}

// White space runs to single spaces, no space at either end, then lower case.
std::string normalise(std::string_view text) {
    std::string joined;
    bool gap = false;
    for (const char32_t c : base::code_points(text)) {
        if (base::is_white_space(c)) {
            // The space is only noted here and written before the next visible character, so
            // leading and trailing white space leave nothing behind.
            gap = !joined.empty();
            continue;
        }
        if (gap) joined += ' ';
        gap = false;
        base::append_utf8(joined, c);
    }
    return base::to_lower(joined);
}

}  // namespace

std::size_t Tokenizer::PairHash::operator()(const std::pair<std::string, std::string>& p) const noexcept {
    const std::hash<std::string> h;
    // The factor makes the order count, so that ("a", "b") and ("b", "a") do not collide by
    // design.
    return h(p.first) * 31 + h(p.second);
}

std::expected<Tokenizer, Error> Tokenizer::load(const std::filesystem::path& folder) {
    auto vocab_text = read_text(folder, "vocab.json");
    if (!vocab_text) return std::unexpected(vocab_text.error());
    auto parsed = json::from_text<std::map<std::string, std::uint32_t>>(*vocab_text);
    if (!parsed) return std::unexpected(model_error("vocab.json: " + parsed.error().message()));
    auto merges = read_text(folder, "merges.txt");
    if (!merges) return std::unexpected(merges.error());
    return Tokenizer(Vocabulary(parsed->begin(), parsed->end()), *merges);
}

Tokenizer::Tokenizer(Vocabulary vocabulary, std::string_view merges)
    : bytes_(byte_table()), vocabulary_(std::move(vocabulary)) {
    std::uint32_t rank = 0;
    while (!merges.empty()) {
        const std::size_t end = merges.find('\n');
        // With no newline left, end is npos and substr takes the whole rest, so a last line
        // without a line end is still read.
        std::string_view line = merges.substr(0, end);
        merges = end == std::string_view::npos ? std::string_view() : merges.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("#version") || base::trim_white(line).empty()) continue;
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        // An earlier line has a lower rank and is merged first. Skipped lines use up no rank, and
        // a repeated pair takes the rank of its last line.
        ranks_[{std::string(line.substr(0, space)), std::string(line.substr(space + 1))}] = rank++;
    }
}

std::vector<std::string> Tokenizer::words(std::string_view text) {
    const std::u32string s = base::code_points(normalise(text));
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = s[i];
        // A number stays one code point long, so "it's 42!" gives "it", "'s", "4", "2" and "!".
        std::size_t end = i + 1;
        if (base::is_white_space(c)) {
            ++i;
            continue;
        }
        if (const std::size_t n = contraction(s, i); n != 0) {
            end = i + n;
        } else if (is_alphabetic(c)) {
            while (end < s.size() && is_alphabetic(s[end])) ++end;
        } else if (!is_numeric(c)) {
            // A run of other signs also takes in an apostrophe, so "!'s" gives "!'" and "s" rather
            // than a contraction.
            while (end < s.size() && !base::is_white_space(s[end]) && !is_alphabetic(s[end]) &&
                   !is_numeric(s[end]))
                ++end;
        }
        std::string word;
        for (std::size_t k = i; k < end; ++k) base::append_utf8(word, s[k]);
        out.push_back(std::move(word));
        i = end;
    }
    return out;
}

void Tokenizer::encode_word(const std::string& word, std::vector<std::uint32_t>& out) const {
    std::vector<std::string> symbols;
    symbols.reserve(word.size());
    for (const char b : word) symbols.push_back(bytes_[static_cast<unsigned char>(b)]);
    // The end mark belongs to the last symbol, so the same letters can merge differently at the
    // end of a word. The word must not be empty; words() yields at least one code point for each.
    symbols.back() += "</w>";
    while (symbols.size() >= 2) {
        std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
        const std::pair<std::string, std::string>* chosen = nullptr;
        std::pair<std::string, std::string> key;
        for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
            key.first = symbols[i];
            key.second = symbols[i + 1];
            const auto it = ranks_.find(key);
            if (it != ranks_.end() && (chosen == nullptr || it->second < best)) {
                best = it->second;
                // Points at the key inside the rank table, which stays put because encoding never
                // changes the table; the local key is overwritten on each step.
                chosen = &it->first;
            }
        }
        if (chosen == nullptr) break;
        std::vector<std::string> next;
        next.reserve(symbols.size());
        for (std::size_t i = 0; i < symbols.size();) {
            // Merges each occurrence of the chosen pair from left to right without overlap: a, a,
            // a with the pair (a, a) becomes aa, a.
            if (i + 1 < symbols.size() && symbols[i] == chosen->first && symbols[i + 1] == chosen->second) {
                next.push_back(symbols[i] + symbols[i + 1]);
                i += 2;
            } else {
                next.push_back(std::move(symbols[i]));
                ++i;
            }
        }
        symbols = std::move(next);
    }
    for (const std::string& symbol : symbols) {
        const auto it = vocabulary_.find(symbol);
        // A symbol missing from the vocabulary becomes the end token instead of an error.
        out.push_back(it == vocabulary_.end() ? END_ID : it->second);
    }
}

Encoded Tokenizer::encode(std::string_view text) const {
    std::vector<std::uint32_t> ids{START_ID};
    for (const std::string& word : words(text)) {
        encode_word(word, ids);
        // Stops early once the row is full. The last word may have run past the limit, so the ids
        // are cut afterwards, possibly in the middle of a word.
        if (ids.size() >= KEPT_IDS) break;
    }
    if (ids.size() > KEPT_IDS) ids.resize(KEPT_IDS);
    const std::size_t end = ids.size();
    // The padding is the end token itself, so the first padded position serves as the real end of
    // the text.
    ids.resize(CONTEXT, END_ID);
    Encoded out{std::move(ids), std::vector<bool>(CONTEXT, false)};
    // The bound includes that end token: for one word of one token, end is 2 and positions 0 to 2
    // are marked. At most index 31 is reached, so CONTEXT must be at least 32.
    for (std::size_t k = 0; k <= end; ++k) out.mask[k] = true;
    return out;
}

}  // namespace zorva::segment::tokenizer
