/*
 * Draws random dock layouts and actions to apply to them, all from one seeded generator. A layout
 * is built first, with panel names counted from p0 so that none repeats; the action drawers then
 * read its current panels to choose names, mixing in names that may be absent and sizes that may
 * be out of range. Every draw advances the shared generator, so the order and number of calls
 * decide what a seed produces, and adding a draw changes what follows it. A separate check tells
 * which actions have finite floats and so can be written as JSON and read back.
 */
#pragma once
// Random layouts and actions from a seeded generator, for the property tests: valid layouts
// with splits, tab groups, stacks (empty ones too) and floating windows; actions of every
// kind with valid, dangling and malformed fields.

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dock_layouts.h"

namespace quarn_dock_test {

class RandomDock {
public:
    explicit RandomDock(std::uint64_t seed) : rng_(seed) {}

    // `n` must be at least 1: with zero, `n - 1` wraps round to the largest value and the result
    // could be any index.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    // A valid layout; `empty_groups` allows empty tab groups and stacks in the tree.
    L layout(bool empty_groups) {
        next_ = 0;
        L l;
        // About one layout in twelve has no tree. Otherwise the depth is at most 6, which gives at
        // most 32 groups of up to 4 panels, so 128 docked panels and 9 in windows stay far inside
        // the limits.
        if (!chance(0.08)) l.root = node(1 + below(6), empty_groups);
        const std::size_t windows = below(4);
        for (std::size_t i = 0; i < windows; ++i) {
            Floating<Id> w;
            const std::size_t n = 1 + below(3);
            for (std::size_t k = 0; k < n; ++k) w.panels.push_back(fresh());
            w.active = below(n);
            w.rect = {uniform(-500, 2000), uniform(-500, 2000), uniform(1, 900), uniform(1, 700)};
            l.floating.push_back(std::move(w));
        }
        return l;
    }

    // A panel of the layout, one that is not there, or one of its neighbours' names.
    Id panel(const L& l) {
        const auto present = l.panels();
        // The test for an empty list comes first because `below(0)` must not be called. A name
        // from p0 to p39 may or may not be in the layout, while "ghost" is never handed out by
        // `fresh`.
        if (present.empty() || chance(0.15)) return chance(0.5) ? "ghost" : "p" + std::to_string(below(40));
        return present[below(present.size())];
    }

    float any_float() {
        // Half of the draws fall to the default, an ordinary size; the other half are values at or
        // beyond what the checks accept.
        switch (below(10)) {
            case 0: return std::numeric_limits<float>::infinity();
            case 1: return std::numeric_limits<float>::quiet_NaN();
            case 2: return -uniform(0, 100);
            case 3: return uniform(1'000'000, 2'000'000);
            case 4: return -0.0f;
            default: return uniform(0, 800);
        }
    }
    FloatRect rect() {
        if (chance(0.7)) return {uniform(-1000, 1000), uniform(-1000, 1000), uniform(1, 900), uniform(1, 900)};
        return {any_float(), any_float(), any_float(), any_float()};
    }
    SplitSize size() {
        const auto kind = static_cast<SizeKind>(below(3));
        if (chance(0.7)) return {kind, kind == SizeKind::Ratio ? uniform(0, 1) : uniform(0, 600)};
        return {kind, any_float()};
    }
    std::optional<float> height() {
        if (chance(0.3)) return std::nullopt;
        return chance(0.7) ? uniform(0, 500) : any_float();
    }
    Placement<Id> placement(const L& l) {
        if (chance(0.5)) return Placement<Id>::split(static_cast<Zone>(below(5)));
        return Placement<Id>::tab(chance(0.4) ? std::nullopt : std::optional<Id>(panel(l)));
    }
    std::vector<bool> path() {
        // The splits of a freshly drawn tree lie at most four steps below the root, which the
        // usual 0 to 4 steps match. One path in twenty has 64 steps and runs far past such a tree.
        std::vector<bool> p(chance(0.05) ? 64 : below(5));
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = chance(0.5);
        return p;
    }

    A action(const L& l) {
        using namespace quarn::ui::docking::model::actions;
        switch (below(10)) {
            case 0: return A{Move<Id>{panel(l), panel(l), placement(l)}};
            case 1: return A{Float<Id>{panel(l), rect()}};
            case 2: return A{Close<Id>{panel(l)}};
            case 3: return A{Activate<Id>{panel(l)}};
            case 4: return A{Open<Id>{chance(0.5) ? "new" + std::to_string(below(5)) : panel(l),
                                      chance(0.3) ? std::nullopt : std::optional<Id>(panel(l))}};
            case 5: return A{OpenAt<Id>{chance(0.5) ? "new" + std::to_string(below(5)) : panel(l), panel(l), placement(l)}};
            case 6: return A{MoveFloating<Id>{panel(l), rect()}};
            case 7: return A{ResizeSplit<Id>{path(), size()}};
            case 8: return A{SetStackOpen<Id>{panel(l), chance(0.5)}};
            default: return A{ResizeStack<Id>{panel(l), height()}};
        }
    }

    // Each panel's permissions drawn once per call, from the generator.
    PermissionFn<Id> permissions() {
        // The answer for a panel is worked out from its name and the salt, so asking twice within
        // one action gives the same result without storing anything. The first and last flags are
        // each set by either of two bits, so they come out true about three times in four, the
        // middle two about half the time. A mixed hash ending in the bits for 16 and 2 gives true,
        // true, false, false.
        const std::uint64_t salt = rng_();
        const bool all = chance(0.4);
        return [salt, all](const Id& p) {
            if (all) return Permissions{};
            const std::uint64_t h = std::hash<Id>{}(p) ^ salt;
            return Permissions{(h & 1) != 0 || (h & 16) != 0, (h & 2) != 0, (h & 4) != 0, (h & 8) != 0 || (h & 32) != 0};
        };
    }

private:
    Id fresh() { return "p" + std::to_string(next_++); }

    N node(std::size_t depth, bool empty_groups) {
        // At depth 1 the recursion ends in a group, and no chance is drawn for it.
        if (depth > 1 && chance(0.6)) {
            const auto axis = chance(0.5) ? SplitAxis::Horizontal : SplitAxis::Vertical;
            const auto kind = static_cast<SizeKind>(below(3));
            const SplitSize s{kind, kind == SizeKind::Ratio ? uniform(0, 1) : uniform(0, 500)};
            // The children are drawn in two statements because the order in which function
            // arguments are evaluated is not fixed. Drawn inside the call, the same seed could
            // give a different tree with another compiler.
            N a = node(depth - 1, empty_groups);
            N b = node(depth - 1, empty_groups);
            return split<Id>(axis, s, std::move(a), std::move(b));
        }
        // The chance is drawn only when empty groups are allowed, so one seed gives different
        // layouts for the two settings.
        const std::size_t n = empty_groups && chance(0.15) ? 0 : 1 + below(4);
        if (chance(0.7)) {
            std::vector<Id> panels;
            for (std::size_t i = 0; i < n; ++i) panels.push_back(fresh());
            // An empty group gets index 0 directly, the one value valid for it, which also avoids
            // `below(0)`.
            return t(panels, n == 0 ? 0 : below(n));
        }
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < n; ++i)
            entries.push_back({fresh(), chance(0.6), chance(0.5) ? std::nullopt : std::optional<float>(uniform(0, 400))});
        return st(entries);
    }

    std::mt19937_64 rng_;
    std::size_t next_ = 0;
};

// Whether a float of the action is not finite (such an action has no text that reads back).
inline bool finite_floats(const A& a) {
    using namespace quarn::ui::docking::model::actions;
    // Returns true when the action's floats are all finite or it has none. The first branch picks
    // actions by the presence of a `rect` member, so a new kind with one is covered, but one that
    // keeps a float under another name needs its own branch or it falls through to true. A missing
    // stack height counts as finite.
    return std::visit(
        []<class T>(const T& x) {
            if constexpr (requires { x.rect; })
                return std::isfinite(x.rect[0]) && std::isfinite(x.rect[1]) && std::isfinite(x.rect[2]) &&
                       std::isfinite(x.rect[3]);
            else if constexpr (std::is_same_v<T, ResizeSplit<Id>>)
                return std::isfinite(x.size.value);
            else if constexpr (std::is_same_v<T, ResizeStack<Id>>)
                return !x.height || std::isfinite(*x.height);
            else
                return true;
        },
        a.value);
}

}  // namespace quarn_dock_test
