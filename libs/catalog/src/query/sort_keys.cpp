/*
 * Sorts photos by rows of 64-bit words instead of comparing records. The constructor lays out a
 * row from the sort's criteria, add() writes one row per photo and notes which bits differ between
 * photos, and arrangement() hands the rows to Packed, which squeezes out the bits all photos share
 * and sorts what is left chunk by chunk. Only a text too long for its words sends photos back to
 * Sort::order. All photos must be added before arrangement(), and they must outlive the keys,
 * which hold pointers to them.
 */
#include "query/sort_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <span>

#include "query/key_words.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::query::detail {
namespace {

// Runs this short are finished with one comparison sort over their remaining words.
constexpr std::size_t SHORT_RUN = 16;
// Below this a run's words are sorted by comparison rather than by radix.
constexpr std::size_t RADIX_RUN = 256;

}  // namespace

// The parts follow the comparisons of Sort::order, tie-breaks included, since an earlier word
// outweighs all later ones. For a capture date the row is 3 * TEXT_WORDS + 2 words: a presence
// word, three texts and the id. The last word of each text is its length word, here at TEXT_WORDS,
// 2 * TEXT_WORDS and 3 * TEXT_WORDS.
SortKeys::SortKeys(const Sort& sort, std::size_t expected) : sort_(sort) {
    switch (sort.key) {
        case SortKey::CaptureDate: parts_ = {Part::Captured, Part::Imported, Part::Name, Part::Id}; break;
        case SortKey::ImportDate: parts_ = {Part::Imported, Part::Name, Part::Id}; break;
        case SortKey::EditDate: parts_ = {Part::Edited, Part::Name, Part::Id}; break;
        case SortKey::FileName: parts_ = {Part::Name, Part::Id}; break;
        case SortKey::Rating: parts_ = {Part::Rating, Part::Name, Part::Id}; break;
        case SortKey::FileSize: parts_ = {Part::FileSize, Part::Name, Part::Id}; break;
        case SortKey::Random: parts_ = {Part::Random, Part::Name, Part::Id}; break;
    }
    for (Part part : parts_) {
        const bool optional_text = part == Part::Captured || part == Part::Edited;
        const bool text = optional_text || part == Part::Imported || part == Part::Name;
        if (optional_text) ++width_;  // present or not
        width_ += text ? TEXT_WORDS : 1;
        if (text) length_words_.push_back(width_ - 1);
    }
    // Complementing a word reverses its unsigned order, so one ascending sort serves both
    // directions.
    flip_ = sort.ascending ? 0 : ~std::uint64_t{0};
    rows_.reserve(expected * width_);
    photos_.reserve(expected);
}

void SortKeys::fetch_record(const model::Photo& p) const {
    __builtin_prefetch(&p.id);
    __builtin_prefetch(&p.file_name);
    __builtin_prefetch(&p.captured);
    __builtin_prefetch(&p.imported);
}

// Reads the record itself to find the texts, so it would stall on a record that has not yet
// arrived.
void SortKeys::fetch_texts(const model::Photo& p) const {
    for (Part part : parts_) {
        switch (part) {
            case Part::Captured:
                if (p.captured) __builtin_prefetch(p.captured->data());
                break;
            case Part::Edited:
                if (p.edited) __builtin_prefetch(p.edited->data());
                break;
            case Part::Imported: __builtin_prefetch(p.imported.data()); break;
            case Part::Name: __builtin_prefetch(p.file_name.data()); break;
            case Part::Rating: __builtin_prefetch(&p.rating); break;
            case Part::FileSize: __builtin_prefetch(&p.file_size); break;
            default: break;
        }
    }
}

// Each case must advance `w` by as many words as the constructor counted for that part, or later
// parts land in the wrong columns.
void SortKeys::add(const model::Photo& p) {
    const std::size_t at = rows_.size();
    rows_.resize(at + width_);
    std::uint64_t* w = rows_.data() + at;
    for (Part part : parts_) {
        switch (part) {
            case Part::Captured: optional_text_words(p.captured ? &*p.captured : nullptr, w); w += 1 + TEXT_WORDS; break;
            case Part::Edited: optional_text_words(p.edited ? &*p.edited : nullptr, w); w += 1 + TEXT_WORDS; break;
            case Part::Imported: text_words(p.imported, w); w += TEXT_WORDS; break;
            case Part::Name: name_words(p.file_name, w); w += TEXT_WORDS; break;
            case Part::Rating: *w++ = p.rating; break;
            case Part::FileSize: *w++ = p.file_size; break;
            case Part::Random: *w++ = random_key(sort_.seed, p.id); break;
            case Part::Id: *w++ = p.id.value; break;
        }
    }
    std::uint64_t* row = rows_.data() + at;
    // Tested before the flip below, while a length word can still be compared with LONG_TEXT
    // directly.
    for (std::size_t c : length_words_) long_text_[c] = long_text_[c] || row[c] == LONG_TEXT;
    for (std::size_t c = 0; c < width_; ++c) {
        row[c] ^= flip_;
        // Comparing with the first row is enough: a bit in which any two photos differ also
        // differs from the first in one of them. The first photo is compared with itself and adds
        // nothing.
        differ_[c] |= row[c] ^ rows_[c];
    }
    photos_.push_back(&p);
}

// The rows' differing bits packed into as few words per photo as they fill, held word by
// word ("chunks"). A chunk ends early after a length word of a long text: photos equal up
// to there may still differ in the text, which only order() can tell.
class Packed {
public:
    // Leaving out bits that are equal in all rows cannot change how two rows compare. The chunks
    // are stored chunk by chunk, not photo by photo, so sorting by one chunk reads one stretch of
    // memory.
    explicit Packed(const SortKeys& keys) : keys_(keys), n_(keys.size()) {
        plan();
        chunks_.resize(count_ * n_);
        std::array<std::uint64_t, 64> words{};
        for (std::size_t i = 0; i < n_; ++i) {
            std::fill_n(words.begin(), count_, 0);
            const std::uint64_t* row = keys.rows_.data() + i * keys.width_;
            for (const Piece& p : pieces_) {
                words[p.chunk] |= ((row[p.column] >> p.from) & low_bits(p.length)) << p.to;
            }
            for (std::size_t k = 0; k < count_; ++k) chunks_[k * n_ + i] = words[k];
        }
    }

    // Sorts everything by the first chunk, then each run of equal values by the next, so later
    // chunks are read only for photos still tied. The runs on the stack never overlap, so the
    // order they are taken in does not matter.
    base::ScratchVec<std::uint32_t> order() const {
        base::ScratchVec<std::uint32_t> positions(n_);
        std::iota(positions.begin(), positions.end(), 0u);
        if (n_ < 2) return positions;
        if (undecided_from_start_) {
            sort_by_order(positions);
            return positions;
        }
        // The first half holds the words being sorted, the second is scratch space for the radix
        // sort.
        base::ScratchVec<Word> words(2 * n_);
        std::vector<Run> todo;
        if (count_ > 0) todo.push_back(Run{0, n_, 0});
        while (!todo.empty()) {
            const Run run = todo.back();
            todo.pop_back();
            const auto span = std::span(positions).subspan(run.begin, run.end - run.begin);
            if (span.size() <= SHORT_RUN) {
                std::sort(span.begin(), span.end(),
                          [&](std::uint32_t a, std::uint32_t b) { return less_from(run.chunk, a, b); });
                continue;
            }
            const auto w = std::span(words).subspan(run.begin, span.size());
            for (std::size_t i = 0; i < span.size(); ++i) w[i] = Word{at(run.chunk, span[i]), span[i]};
            sort_words(w, std::span(words).subspan(n_ + run.begin, span.size()));
            for (std::size_t i = 0; i < span.size(); ++i) span[i] = w[i].pos;
            // Runs of equal words go on to the next chunk.
            for (std::size_t i = 0; i < span.size();) {
                std::size_t j = i + 1;
                while (j < span.size() && w[j].value == w[i].value) ++j;
                if (j - i > 1) {
                    // Testing one photo speaks for the run: all bits in which the length words
                    // differ lie in the chunks already found equal. This must come before going
                    // on, or a later criterion would decide ahead of the rest of the text.
                    if (undecided(run.chunk, span[i])) {
                        sort_by_order(span.subspan(i, j - i));
                    } else if (run.chunk + 1 < count_) {
                        todo.push_back(Run{run.begin + i, run.begin + j, run.chunk + 1});
                    }
                }
                i = j;
            }
        }
        return positions;
    }

private:
    struct Piece {
        std::size_t column;
        unsigned from;  // lowest bit taken from the column's word
        unsigned length;
        std::size_t chunk;
        unsigned to;  // its lowest bit in the chunk
    };
    struct Word {
        std::uint64_t value;
        std::uint32_t pos;
    };
    struct Run {
        std::size_t begin;
        std::size_t end;
        std::size_t chunk;
    };

    // Lays the differing bits of each column, most significant first, one after another.
    void plan() {
        std::size_t chunk = 0;
        unsigned used = 0;  // bits of `chunk` taken
        for (std::size_t c = 0; c < keys_.width_; ++c) {
            for_each_bit_run(keys_.differ_[c], [&](unsigned low, unsigned length) {
                while (length > 0) {
                    const unsigned take = std::min(length, 64 - used);
                    // Fills the chunk from its top bit down and splits a run that does not fit.
                    // With 60 bits used, a run of 10 from bit 0 gives its upper 4 (from 6, to 0)
                    // to this chunk and its lower 6 (from 0, to 58) to the next.
                    pieces_.push_back(Piece{c, low + length - take, take, chunk, 64 - used - take});
                    used += take;
                    length -= take;
                    if (used == 64) {
                        ++chunk;
                        used = 0;
                    }
                }
            });
            if (keys_.long_text_[c]) {
                if (chunk == 0 && used == 0) {
                    // Every photo has the same long-text start here: nothing before decides.
                    undecided_from_start_ = true;
                    return;
                }
                // The chunk holding the latest differing bits, which is the previous one if the
                // current is still empty. Several length words can share it when no bits differ
                // between them.
                const std::size_t last = used > 0 ? chunk : chunk - 1;
                if (barriers_.size() <= last) barriers_.resize(last + 1);
                barriers_[last].push_back(c);
                if (used > 0) {
                    ++chunk;
                    used = 0;
                }
            }
        }
        count_ = used > 0 ? chunk + 1 : chunk;
        // Gives chunks without a length word an empty list, as undecided() looks up any chunk.
        barriers_.resize(count_);
    }

    std::uint64_t at(std::size_t chunk, std::uint32_t pos) const { return chunks_[chunk * n_ + pos]; }

    // Photos equal through this chunk whose texts go on past their kept bytes.
    bool undecided(std::size_t chunk, std::uint32_t pos) const {
        for (std::size_t c : barriers_[chunk]) {
            // Rows are stored flipped for a descending sort, so the flip is undone first.
            if ((keys_.rows_[pos * keys_.width_ + c] ^ keys_.flip_) == LONG_TEXT) return true;
        }
        return false;
    }

    // order() already applies the direction, so nothing is flipped here.
    bool by_order(std::uint32_t a, std::uint32_t b) const {
        return keys_.sort_.order(*keys_.photos_[a], *keys_.photos_[b]) < 0;
    }

    void sort_by_order(std::span<std::uint32_t> span) const {
        std::sort(span.begin(), span.end(), [&](std::uint32_t a, std::uint32_t b) { return by_order(a, b); });
    }

    // Starts at the run's chunk because the earlier ones are equal, and follows the same rule as
    // order(): a long text is settled before any later chunk is looked at.
    bool less_from(std::size_t chunk, std::uint32_t a, std::uint32_t b) const {
        for (std::size_t k = chunk; k < count_; ++k) {
            const std::uint64_t x = at(k, a);
            const std::uint64_t y = at(k, b);
            if (x != y) return x < y;
            if (undecided(k, a)) return by_order(a, b);
        }
        return false;  // the same photo
    }

    // Sorts by value; `tmp` is as long as `w`.
    static void sort_words(std::span<Word> w, std::span<Word> tmp) {
        if (w.size() < RADIX_RUN) {
            std::sort(w.begin(), w.end(), [](const Word& a, const Word& b) { return a.value < b.value; });
            return;
        }
        const auto sorted = radix_sorted(w, tmp, [](const Word& x) { return x.value; });
        // The radix sort's result may lie in `tmp`, while the caller reads it from `w`.
        if (sorted.data() != w.data()) std::copy(sorted.begin(), sorted.end(), w.begin());
    }

    const SortKeys& keys_;
    std::size_t n_;
    std::vector<Piece> pieces_;
    std::vector<std::vector<std::size_t>> barriers_;  // per chunk: length words checked once it is equal
    std::size_t count_ = 0;  // chunks per photo
    bool undecided_from_start_ = false;
    base::ScratchVec<std::uint64_t> chunks_;
};

base::ScratchVec<std::uint32_t> SortKeys::arrangement() const { return Packed(*this).order(); }

}  // namespace zorva::catalog::query::detail
