// Byte-range sets and the plan that collects what a partial read still needs.
#include <algorithm>

#include "bytes_at.h"
#include "zorva/raw/sparse.h"

namespace zorva::raw::sparse {

// Keeps the list sorted with gaps between neighbours, which the binary searches here rely on.
// Touching ranges merge: adding 10 to 20 to {0 to 10, 20 to 30} leaves the single range 0 to 30.
void Ranges::insert(std::uint64_t start, std::uint64_t end) {
    if (start >= end) return;
    // The first range that ends at or after `start`: everything from there that starts at or
    // before `end` merges into the new one.
    auto first = std::ranges::lower_bound(items_, start, {}, &Range::second);
    auto last = first;
    while (last != items_.end() && last->first <= end) {
        start = std::min(start, last->first);
        end = std::max(end, last->second);
        ++last;
    }
    const auto at = items_.erase(first, last);
    items_.insert(at, Range{start, end});
}

void Ranges::extend(std::span<const Range> ranges) {
    for (const auto& [s, e] : ranges) insert(s, e);
}

Ranges Ranges::minus(const Ranges& other) const {
    Ranges out;
    // Both lists are sorted, so `o` moves forward only. Taking 20 to 30 and 90 to 120 from 0 to
    // 100 leaves 0 to 20 and 30 to 90.
    auto o = other.items_.begin();
    for (auto [s, e] : items_) {
        while (o != other.items_.end() && o->second <= s) ++o;
        for (auto p = o; p != other.items_.end() && p->first < e; ++p) {
            if (p->first > s) out.items_.push_back({s, p->first});
            s = std::max(s, p->second);
            if (s >= e) break;
        }
        if (s < e) out.items_.push_back({s, e});
    }
    return out;
}

std::uint64_t Ranges::total() const {
    std::uint64_t sum = 0;
    for (const auto& [s, e] : items_) sum = bytes_at::sat_add(sum, e - s);
    return sum;
}

bool Ranges::covers(std::uint64_t start, std::uint64_t end) const {
    auto it = std::ranges::upper_bound(items_, start, {}, &Range::first);
    if (it == items_.begin()) return false;
    --it;
    // One range has to hold the whole span; that suffices because insert merges touching ranges.
    return it->first <= start && it->second >= end;
}

// True means that the bytes can be looked at now; false means that their unread part was added to
// the plan. Bytes past the file's end count as satisfied, so callers check bounds themselves.
bool Want::want(std::uint64_t start, std::uint64_t end) {
    end = std::min(end, length_);
    if (start >= end || read_.covers(start, end)) return true;
    Ranges need;
    need.insert(start, end);
    const Ranges unread = need.minus(read_);
    for (const auto& [s, e] : unread.items()) plan_.insert(s, e);
    return false;
}

std::optional<Ranges> Want::into_plan() && {
    if (plan_.empty()) return std::nullopt;
    return std::move(plan_);
}

}  // namespace zorva::raw::sparse
