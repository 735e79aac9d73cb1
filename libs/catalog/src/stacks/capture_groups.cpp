/*
 * Finds photos that belong together by when they were taken. Both searches turn photos into
 * candidates, sort them with order and cut the sorted list into runs wherever the time between
 * neighbours is too long; runs of a single photo are dropped. auto_stack_groups uses a given gap
 * and passes over stacked photos. bracket_sets takes stacks as ready sets, allows for the shutter
 * time and wants exposures that differ.
 */
#include "zorva/catalog/stacks/capture_groups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "catalog_walk.h"
#include "query/lowered.h"
#include "zorva/catalog/query/text.h"
#include "zorva/catalog/stacks/iso_seconds.h"

namespace zorva::catalog::stacks {
namespace {

struct Candidate {
    std::int64_t second = 0;
    std::string name;  // the file name, lower-cased character by character
    model::PhotoId id;
    double shutter = 0;
    double exposure = 0;
};

// A photo without a readable capture time has no place in the order and gives no candidate.
// Shutter and exposure stay 0 here; bracket_sets fills them in.
std::optional<Candidate> candidate(const model::Photo& p) {
    if (!p.captured) return std::nullopt;
    const auto second = iso_seconds(*p.captured);
    if (!second) return std::nullopt;
    return Candidate{*second, query::detail::lowered_by_character(p.file_name), p.id};
}

// Capture second, file name, id; a photo given twice is kept once.
void order(std::vector<Candidate>& c) {
    std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) {
        if (a.second != b.second) return a.second < b.second;
        if (a.name != b.name) return a.name < b.name;  // UTF-8 bytes order as code points
        return a.id < b.id;
    });
    // unique compares neighbours alone, which is enough: two entries for one photo agree in
    // second, name and id, so the sort puts them side by side.
    c.erase(std::unique(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) { return a.id == b.id; }),
            c.end());
}

bool merge_result(const model::Photo& p) { return query::merged_kind(p.file_name).has_value(); }

}  // namespace

std::vector<Group> auto_stack_groups(PhotoFind find, StackOf stack_of, std::span<const model::PhotoId> ids,
                                     double gap) {
    std::vector<Candidate> candidates;
    for (auto id : ids) {
        const model::Photo* p = find(id);
        if (p == nullptr || p->deleted || stack_of(id) != nullptr) continue;
        if (auto c = candidate(*p)) candidates.push_back(std::move(*c));
    }
    order(candidates);
    std::vector<Group> groups;
    Group run;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The gap is measured from the photo before, not from the start of the run: with a gap of
        // 2, seconds 0, 2, 4, 7 give one group of three, and the last photo is left out. The
        // negation makes a NaN gap split everywhere.
        if (i > 0 && !(static_cast<double>(candidates[i].second - candidates[i - 1].second) <= gap)) {
            if (run.size() >= 2) groups.push_back(std::move(run));
            run.clear();
        }
        run.push_back(candidates[i].id);
    }
    if (run.size() >= 2) groups.push_back(std::move(run));
    return groups;
}

std::vector<Group> bracket_sets(PhotoFind find, StackOf stack_of, std::span<const model::PhotoId> ids) {
    std::vector<Group> sets;
    std::set<model::StackId> met;
    std::vector<Candidate> candidates;
    for (auto id : ids) {
        if (const model::Stack* stack = stack_of(id)) {
            // A stack is handled at the first of its photos; its other ids are skipped. All its
            // members are looked at, including those not in ids, and no exposure test is made.
            if (!met.insert(stack->id).second) continue;
            Group set;
            for (auto member : stack->photos) {
                const model::Photo* p = find(member);
                if (p != nullptr && !merge_result(*p)) set.push_back(member);
            }
            if (set.size() >= 2) sets.push_back(std::move(set));
            continue;
        }
        const model::Photo* p = find(id);
        if (p == nullptr || p->deleted || merge_result(*p)) continue;
        const auto shutter = model::parse_shutter_seconds(p->meta.shutter);
        if (!shutter) continue;
        auto c = candidate(*p);
        if (!c) continue;
        const double iso = p->meta.iso && *p->meta.iso != 0 ? static_cast<double>(*p->meta.iso) : 100.0;
        double aperture = 1.0;
        if (p->meta.aperture && std::isfinite(*p->meta.aperture) && *p->meta.aperture > 0) {
            const double f = *p->meta.aperture;
            aperture = f * f;
        }
        c->shutter = *shutter;
        // Exposure in stops, a doubling of light adding 1: at equal ISO and aperture, 1/50 lies
        // one above 1/100.
        c->exposure = std::log2(*shutter * iso / aperture);
        candidates.push_back(std::move(*c));
    }
    order(candidates);

    const auto close_run = [&](std::size_t begin, std::size_t end) {
        if (end - begin < 2) return;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        for (std::size_t i = begin; i < end; ++i) {
            const double e = candidates[i].exposure;
            // A NaN exposure stays out of the range, but its photo remains in the set. If all are
            // NaN, hi - lo is minus infinity and the run is dropped.
            if (std::isnan(e)) continue;
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
        // Half a stop between darkest and brightest is the least that counts, so a burst at one
        // exposure, with a spread of 0, is no bracket.
        if (!(hi - lo >= 0.5)) return;
        Group set;
        for (std::size_t i = begin; i < end; ++i) set.push_back(candidates[i].id);
        sets.push_back(std::move(set));
    };
    std::size_t begin = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const Candidate& last = candidates[i - 1];
        // The allowance grows with the previous exposure, which takes time itself: after 1/250 s
        // it is 1 + 1 = 2 seconds, after 2.5 s it is 3 + 1 = 4.
        if (static_cast<double>(candidates[i].second - last.second) <= std::ceil(last.shutter) + 1) continue;
        close_run(begin, i);
        begin = i;
    }
    // The loop closes a run when the next one begins, so the last run is closed here.
    if (!candidates.empty()) close_run(begin, candidates.size());
    return sets;
}

namespace {

// The lambda refers to the catalog, so it must not outlive it.
auto stack_of_in(const Catalog& catalog) {
    return [&catalog](model::PhotoId id) -> const model::Stack* {
        const auto found = catalog.stack_of(id);
        return found ? found->second : nullptr;
    };
}

}  // namespace

std::vector<Group> auto_stack_groups(const Catalog& catalog, std::span<const model::PhotoId> ids, double gap) {
    return auto_stack_groups(catalog::detail::find_of(catalog), stack_of_in(catalog), ids, gap);
}

std::vector<Group> bracket_sets(const Catalog& catalog, std::span<const model::PhotoId> ids) {
    return bracket_sets(catalog::detail::find_of(catalog), stack_of_in(catalog), ids);
}

}  // namespace zorva::catalog::stacks
