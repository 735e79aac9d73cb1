#pragma once
// The build of the query index's sets of bytes and three-byte runs, line by line. Most lines
// of the searched texts (a camera, a lens, a keyword, a format, a title) recur across many
// photos: each distinct line is cut into runs once, and a run's set is the union of the
// slots of the lines that hold it, instead of every photo's runs being looked up one by one.

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/slot_set.h"

namespace zorva::catalog::index::detail {

// Runs (bytes and three-byte runs), each with the numbers added under it, ascending and
// each once, in an open table.
class RunTable {
public:
    // Numbers come in ascending order.
    void add(std::uint32_t gram, std::uint32_t number);
    // The numbers of a run; empty when none.
    std::span<const std::uint32_t> of(std::uint32_t gram) const;
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& all() const { return runs_; }

private:
    std::size_t spot(std::uint32_t gram) const;
    void grow();

    std::vector<std::uint32_t> keys_, at_;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> runs_;
};

// The distinct lines of the searched texts of one stretch of slots, each with its slots, and
// for each run the lines that hold it. A photo's file name is nearly always its own: its runs
// are kept with the photo's slot straight away instead.
class SearchedLines {
public:
    // The lines of a searched text (each ended by a line break), held by `slot`, the first
    // `own` bytes being a line of the photo's own (0: none). Slots come in ascending order;
    // the text stays alive and unchanged as long as this does.
    void add(std::string_view text, std::uint32_t slot, std::size_t own);
    // Ends the adding: each line's slots laid side by side, its runs listed.
    void finish();

    // The slots of a line, ascending (a slot twice where its text holds the line twice).
    std::span<const std::uint32_t> slots(std::uint32_t line) const;
    // A line held by so many slots that its slots are kept as bits too, from the word of the
    // first: the word index of the first word and the words; null otherwise.
    struct Bits {
        std::size_t first_word = 0;
        std::vector<std::uint64_t> words;
    };
    const Bits* bits(std::uint32_t line) const;
    // The lines holding a run, ascending; empty when none does.
    std::span<const std::uint32_t> lines_of(std::uint32_t gram) const;
    // Every run some line holds, with its lines.
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& runs() const { return runs_.all(); }
    // Every run of the photos' own lines, with its slots.
    const RunTable& own() const { return own_; }

private:
    std::uint32_t line_of(std::string_view line);
    void grow_lines();

    std::vector<std::string_view> texts_;  // by line
    std::vector<std::uint64_t> hashes_;    // by line
    std::vector<std::uint32_t> table_;     // open table of line + 1; 0: empty
    std::vector<std::pair<std::uint32_t, std::uint32_t>> met_;  // (line, slot) as added
    std::vector<std::uint32_t> starts_, slots_;  // each line's slots side by side
    std::vector<Bits> bits_;
    std::vector<std::uint32_t> bits_of_;  // by line: where its bits stand in `bits_`, or none
    RunTable runs_;  // of the lines
    RunTable own_;   // of the slots' own lines
};

// The sets of the runs of one of `ways` shares of them (`way`), from every stretch's lines,
// for slots below `slots`. The shares together hold every run once.
std::unordered_map<std::uint32_t, SlotSet> run_sets(std::span<const SearchedLines> stretches, std::size_t slots,
                                                    std::size_t way, std::size_t ways);

}  // namespace zorva::catalog::index::detail
