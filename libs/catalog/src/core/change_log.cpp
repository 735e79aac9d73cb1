/*
 * Keeps a bounded log of which photo changed, and in which aspects, and answers from it what
 * changed since a given counter. The base rises as old entries drop, the floor rises on operations
 * the log cannot describe, and the sync mark must equal the operation count. Outside those bounds
 * the answer is nullopt, never a partial list.
 */
#include <algorithm>
#include <limits>

#include "zorva/catalog/catalog.h"

namespace zorva::catalog {

// Stays at the maximum instead of wrapping to 0, which would break the counter order the backward
// scans rely on.
std::uint64_t Catalog::next_counter() const {
    return op_count_ == std::numeric_limits<std::uint64_t>::max() ? op_count_ : op_count_ + 1;
}

void Catalog::record_change(PhotoId id, Aspects aspects) {
    changes_.push_back(Change{next_counter(), id, aspects});
    while (changes_.size() > CHANGE_LOG_LIMIT) {
        // A view made at the dropped entry's counter has already seen that change. Dropping entry
        // 5 sets the base to 5: a view at 5 is still answered, one at 4 is not.
        changes_base_ = changes_.front().counter;
        changes_.pop_front();
    }
}

// Operations on anything but a photo record leave no entry: views made before them
// must rebuild.
void Catalog::raise_floor() { changes_floor_ = next_counter(); }

void Catalog::reset_change_log() {
    // Swapping with an empty deque also gives up the old one's memory, which clear() need not do.
    std::deque<Change>().swap(changes_);
    changes_floor_ = 0;
    changes_base_ = op_count_;
    changes_sync_ = op_count_;
    pending_aspects_ = Aspects{};
}

// With 10 operations in sync, a base of 4 and a floor of 7, counters 7 to 10 are answered.
bool Catalog::log_answers(std::uint64_t c) const {
    return changes_sync_ == op_count_ && c <= op_count_ && c >= changes_base_ && c >= changes_floor_;
}

std::optional<Aspects> Catalog::aspects_since(std::uint64_t c) const {
    if (!log_answers(c)) return std::nullopt;
    Aspects out;
    // Entries are in counter order: only the newest ones matter.
    for (auto it = changes_.rbegin(); it != changes_.rend() && it->counter > c; ++it) out |= it->aspects;
    return out;
}

std::optional<std::vector<PhotoId>> Catalog::touched_since(std::uint64_t c) const {
    if (!log_answers(c)) return std::nullopt;
    std::vector<PhotoId> out;
    for (auto it = changes_.rbegin(); it != changes_.rend() && it->counter > c; ++it) out.push_back(it->photo);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Counters compare only within one generation, so a stamp from another gets no answer.
std::optional<Aspects> Catalog::aspects_since(ViewStamp stamp) const {
    if (stamp.generation != generation_) return std::nullopt;
    return aspects_since(stamp.counter);
}

std::optional<std::vector<PhotoId>> Catalog::touched_since(ViewStamp stamp) const {
    if (stamp.generation != generation_) return std::nullopt;
    return touched_since(stamp.counter);
}

}  // namespace zorva::catalog
