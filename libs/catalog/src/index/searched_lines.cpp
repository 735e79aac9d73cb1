/*
 * Gathers the lines of photos' searched texts and turns them into one set of slots per run.
 * SearchedLines::add() numbers each distinct line and notes the slot that held it, while the bytes
 * of a photo's own line go into a run table by slot straight away. finish() then groups the slots
 * by line, gives widely held lines a bit form and lists the lines' runs. run_sets() reads the
 * finished stretches and, run by run, unites the own slots with those of the lines. Adding has to
 * be over before finish(), and finish() has to come before run_sets().
 */
#include "index/searched_lines.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "index/query_state.h"

namespace zorva::catalog::index::detail {
namespace {

constexpr std::uint32_t NO_RUN = ~std::uint32_t{0};  // no run's value
constexpr std::size_t MANY_SLOTS = 512;  // fewer are never held as bits
constexpr std::uint32_t NO_BITS = ~std::uint32_t{0};

// Masks instead of dividing, so `size` has to be a power of two; both tables start at 1024 and
// double.
std::size_t hash_spot(std::uint64_t hash, std::size_t size) { return static_cast<std::size_t>(hash) & (size - 1); }

// A line's hash for the table of lines: most lines (a camera, a keyword, a format) are short,
// read as two words that together hold every byte.
std::uint64_t line_hash(std::string_view s) {
    const std::size_t n = s.size();
    if (n > 16) return std::hash<std::string_view>{}(s);
    std::uint64_t a = 0, b = 0;
    // The two reads overlap to cover each length of the branch: for 12 bytes they take bytes 0 to
    // 7 and 4 to 11.
    if (n >= 8) {
        std::memcpy(&a, s.data(), 8);
        std::memcpy(&b, s.data() + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t x = 0, y = 0;
        std::memcpy(&x, s.data(), 4);
        std::memcpy(&y, s.data() + n - 4, 4);
        a = x;
        b = y;
    } else if (n > 0) {
        const auto* u = reinterpret_cast<const unsigned char*>(s.data());
        // First, middle and last byte cover one to three bytes. "a" and "aa" give the same word
        // here and are told apart by the length mixed in below.
        a = std::uint64_t{u[0]} | std::uint64_t{u[n / 2]} << 8 | std::uint64_t{u[n - 1]} << 16;
    }
    std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + n);
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

// The runs' ways spread by a hash: neighbouring runs (the bytes, runs ending alike) differ most
// in what they weigh.
std::size_t way_of(std::uint32_t gram, std::size_t ways) {
    // The share depends on the run alone, so a run met in several stretches falls to the same way
    // in each. `ways` must not be zero.
    return static_cast<std::size_t>((std::uint64_t{gram} * 0x9E3779B97F4A7C15ull) >> 32) % ways;
}

}  // namespace

std::uint32_t SearchedLines::line_of(std::string_view line) {
    // Growing first keeps at least half of the table empty, so the probe below ends at a match or
    // at a 0. The 513th distinct line takes the table from 1024 to 2048 entries.
    if ((texts_.size() + 1) * 2 > table_.size()) grow_lines();
    const std::uint64_t hash = line_hash(line);
    for (std::size_t at = hash_spot(hash, table_.size());; at = (at + 1) & (table_.size() - 1)) {
        const std::uint32_t held = table_[at];
        if (held == 0) {
            table_[at] = static_cast<std::uint32_t>(texts_.size() + 1);
            texts_.push_back(line);
            hashes_.push_back(hash);
            return static_cast<std::uint32_t>(texts_.size() - 1);
        }
        if (hashes_[held - 1] == hash && texts_[held - 1] == line) return held - 1;
    }
}

void SearchedLines::grow_lines() {
    table_.assign(std::max<std::size_t>(1024, table_.size() * 2), 0);
    for (std::size_t line = 0; line < texts_.size(); ++line) {
        // A line's place depends on the table's size, so each is placed anew from its kept hash.
        // The lines are already distinct, so no texts are compared.
        std::size_t at = hash_spot(hashes_[line], table_.size());
        while (table_[at] != 0) at = (at + 1) & (table_.size() - 1);
        table_[at] = static_cast<std::uint32_t>(line + 1);
    }
}

void SearchedLines::add(std::string_view text, std::uint32_t slot, std::size_t own) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < own; ++i) {
        own_.add(gram1(b[i]), slot);
        if (i + 2 < own) own_.add(gram3(b[i], b[i + 1], b[i + 2]), slot);
    }
    // Steps over the own line and its line break. Empty lines are skipped, and a last line without
    // a break runs to the end of the text.
    for (std::size_t from = own == 0 ? 0 : own + 1; from < text.size();) {
        std::size_t to = text.find('\n', from);
        if (to == std::string_view::npos) to = text.size();
        if (to > from) met_.emplace_back(line_of(text.substr(from, to - from)), slot);
        from = to + 1;
    }
}

// Gives the entry of the run, or the empty one where it would go. The table must not be empty,
// since the mask is taken from its size.
std::size_t RunTable::spot(std::uint32_t gram) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t at = (gram * 2654435761u) & mask;
    while (keys_[at] != NO_RUN && keys_[at] != gram) at = (at + 1) & mask;
    return at;
}

void RunTable::grow() {
    keys_.assign(std::max<std::size_t>(1024, keys_.size() * 2), NO_RUN);
    at_.assign(keys_.size(), 0);
    // `runs_` keeps its order and only the table over it is rebuilt, so the indices handed out
    // stay right.
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const std::size_t at = spot(runs_[i].first);
        keys_[at] = runs_[i].first;
        at_[at] = static_cast<std::uint32_t>(i);
    }
}

void RunTable::add(std::uint32_t gram, std::uint32_t number) {
    if ((runs_.size() + 1) * 2 > keys_.size()) grow();
    const std::size_t at = spot(gram);
    if (keys_[at] == NO_RUN) {
        keys_[at] = gram;
        at_[at] = static_cast<std::uint32_t>(runs_.size());
        runs_.push_back({gram, {}});
    }
    auto& numbers = runs_[at_[at]].second;
    // Looking at the last number is enough because numbers never descend: a byte met three times
    // in one line adds that line once.
    if (numbers.empty() || numbers.back() != number) numbers.push_back(number);
}

std::span<const std::uint32_t> RunTable::of(std::uint32_t gram) const {
    if (keys_.empty()) return {};
    const std::size_t at = spot(gram);
    if (keys_[at] == NO_RUN) return {};
    return runs_[at_[at]].second;
}

void SearchedLines::finish() {
    // Each line's slots by counting, in the order they came: ascending.
    starts_.assign(texts_.size() + 1, 0);
    // Counts go one place up so that the running sum turns them into starts. For met_ (0,5),
    // (1,5), (0,7) the counts 0, 2, 1 become starts 0, 2, 3, and the slots are laid out as 5, 7,
    // 5.
    for (const auto& [line, slot] : met_) ++starts_[line + 1];
    for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
    slots_.resize(met_.size());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (const auto& [line, slot] : met_) slots_[next[line]++] = slot;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(met_);
    // A line of many slots is joined to each of its runs' sets a word at a time.
    const std::size_t range = slots_.empty() ? 0 : *std::max_element(slots_.begin(), slots_.end()) -
                                                   *std::min_element(slots_.begin(), slots_.end()) + 1;
    for (std::size_t line = 0; line < texts_.size(); ++line) {
        const auto held = slots(static_cast<std::uint32_t>(line));
        // Bits need at least 512 slots and one slot per 32 of the range: over a range of 100000,
        // 3125 slots are enough and 3124 are not.
        if (held.size() < MANY_SLOTS || held.size() * 32 < range) continue;
        if (bits_of_.empty()) bits_of_.assign(texts_.size(), NO_BITS);
        bits_of_[line] = static_cast<std::uint32_t>(bits_.size());
        Bits& b = bits_.emplace_back();
        // Words are counted from the one holding the first slot: slots from 130 to 700 start at
        // word 2 and take 9 words.
        b.first_word = held.front() / 64;
        b.words.assign(held.back() / 64 - b.first_word + 1, 0);
        for (const std::uint32_t s : held) b.words[s / 64 - b.first_word] |= std::uint64_t{1} << (s % 64);
    }
    // A line's runs, each listed once per line or more (the union takes care of repeats).
    for (std::size_t line = 0; line < texts_.size(); ++line) {
        const std::string_view t = texts_[line];
        const auto* b = reinterpret_cast<const unsigned char*>(t.data());
        const auto l = static_cast<std::uint32_t>(line);
        for (std::size_t i = 0; i < t.size(); ++i) {
            // Lines are walked by rising number, the order RunTable::add() relies on to drop
            // repeats.
            runs_.add(gram1(b[i]), l);
            if (i + 2 < t.size()) runs_.add(gram3(b[i], b[i + 1], b[i + 2]), l);
        }
    }
    // The texts are not read again (they may move once this returns), nor looked up.
    std::vector<std::string_view>().swap(texts_);
    std::vector<std::uint64_t>().swap(hashes_);
    std::vector<std::uint32_t>().swap(table_);
}

std::span<const std::uint32_t> SearchedLines::slots(std::uint32_t line) const {
    // `starts_` has one entry more than there are lines, so the last line finds its end too.
    return std::span(slots_).subspan(starts_[line], starts_[line + 1] - starts_[line]);
}

const SearchedLines::Bits* SearchedLines::bits(std::uint32_t line) const {
    return bits_of_.empty() || bits_of_[line] == NO_BITS ? nullptr : &bits_[bits_of_[line]];
}

std::span<const std::uint32_t> SearchedLines::lines_of(std::uint32_t gram) const { return runs_.of(gram); }

std::unordered_map<std::uint32_t, SlotSet> run_sets(std::span<const SearchedLines> stretches, std::size_t slots,
                                                    std::size_t way, std::size_t ways) {
    std::vector<std::uint32_t> grams;
    for (const auto& stretch : stretches)
        for (const auto* table : {&stretch.own().all(), &stretch.runs()})
            for (const auto& [gram, held] : *table)
                if (way_of(gram, ways) == way) grams.push_back(gram);
    // A run can stand in several stretches, and in both tables of one, so repeats are dropped
    // before the sets are built.
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());

    std::unordered_map<std::uint32_t, SlotSet> out;
    out.reserve(grams.size());
    std::vector<std::uint32_t> met;                 // the slots of a run's lines, as they come
    std::vector<std::uint64_t> bits(slots / 64 + 1);  // all clear between runs
    for (const std::uint32_t gram : grams) {
        met.clear();
        // While `low` is above `high` no bit form has been merged, and `met` alone holds the run's
        // slots.
        std::size_t low = bits.size(), high = 0;  // the words of `bits` set
        for (const auto& stretch : stretches) {
            const auto own = stretch.own().of(gram);
            met.insert(met.end(), own.begin(), own.end());
            for (const std::uint32_t line : stretch.lines_of(gram)) {
                if (const auto* b = stretch.bits(line)) {
                    for (std::size_t w = 0; w < b->words.size(); ++w) bits[b->first_word + w] |= b->words[w];
                    low = std::min(low, b->first_word);
                    high = std::max(high, b->first_word + b->words.size() - 1);
                    continue;
                }
                const auto held = stretch.slots(line);
                met.insert(met.end(), held.begin(), held.end());
            }
        }
        SlotSet& set = out[gram];
        if (low > high) {
            // Lines each held by one photo (file names), in the order they came, are ascending already.
            if (std::adjacent_find(met.begin(), met.end(), std::greater_equal<>{}) == met.end()) {
                // No slot is equal to or above the one after it, which is the strict order
                // append_all() needs.
                set.append_all(met);
                continue;
            }
            // Sorting costs more than marking bits over the slots' range once the slots are many.
            if (met.size() * 512 < slots) {
                // With 100000 slots, up to 195 entries are sorted here and 196 or more are marked
                // as bits below.
                std::sort(met.begin(), met.end());
                met.erase(std::unique(met.begin(), met.end()), met.end());
                set.append_all(met);
                continue;
            }
        }
        // Joins the listed slots to the words merged above; a slot met twice sets the same bit, so
        // repeats vanish.
        for (const std::uint32_t s : met) {
            bits[s / 64] |= std::uint64_t{1} << (s % 64);
            low = std::min<std::size_t>(low, s / 64);
            high = std::max<std::size_t>(high, s / 64);
        }
        // Words are passed from 0 and not from `low`, because a word's position tells which slots
        // it stands for.
        set.assign_bits(std::span(bits).first(high + 1));
        // Clears just the words this run touched; left set, they would leak its slots into the
        // next run's set.
        std::fill(bits.begin() + static_cast<std::ptrdiff_t>(low), bits.begin() + static_cast<std::ptrdiff_t>(high) + 1, 0);
    }
    return out;
}

}  // namespace zorva::catalog::index::detail
