#include "zorva/ui/panels/left/level_rows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/left/rows.h"

namespace zorva::ui::panels::left {

namespace {

// What the remembered widths were measured with.
struct WidthsFor {
    std::shared_ptr<const void> owner;
    bool show_counts = false;
    i18n::Locale language;
    std::uint64_t fonts = 0;
    bool operator==(const WidthsFor&) const = default;
};

struct LevelWidths {
    WidthsFor made;
    std::uint64_t pass = 0;  // the frame that named the tree: levels drawn then are its own
    // By the level's first row and the indent's bits.
    std::unordered_map<std::uint64_t, float> widths;
};

std::uint64_t fonts_generation() {
    const kit::InstalledFonts* fonts = kit::installed_fonts();
    return fonts ? fonts->generation : 0;
}

std::uint64_t level_key(const void* level, float indent) {
    return kit::Id::of(reinterpret_cast<std::uintptr_t>(level)).with(std::bit_cast<std::uint32_t>(indent)).value();
}

}  // namespace

void level_rows(kit::Ui& ui, std::size_t count, std::span<const std::size_t> visit,
                const std::function<void(std::size_t)>& row) {
    const std::optional<kit::Rect> view = viewport(ui);
    // A run of rows with nothing below them: those that may be in view visited, the rest
    // only given their height.
    const auto run = [&](std::size_t begin, std::size_t end) {
        if (!view) {
            for (std::size_t i = begin; i < end; ++i) row(i);
            return;
        }
        const double top = ui.cursor().y;
        // The run's rows from `first` up to `last` reach into the view.
        const auto index = [&](double rows) {
            return begin + static_cast<std::size_t>(std::clamp(rows, 0.0, static_cast<double>(end - begin)));
        };
        const std::size_t first = index(std::floor((view->min.y - top) / ROW_HEIGHT));
        const std::size_t last = std::max(first, index(std::ceil((view->max.y - top) / ROW_HEIGHT)));
        if (first > begin) ui.allocate_space({ui.available_width(), ROW_HEIGHT * static_cast<float>(first - begin)});
        for (std::size_t i = first; i < last; ++i) row(i);
        if (end > last) ui.allocate_space({ui.available_width(), ROW_HEIGHT * static_cast<float>(end - last)});
    };
    std::size_t next = 0;
    for (const std::size_t i : visit) {
        if (i < next || i >= count) continue;
        run(next, i);
        row(i);
        next = i + 1;
    }
    run(next, count);
}

void remember_widths(kit::Context& ctx, kit::Id memo, bool show_counts, std::shared_ptr<const void> owner) {
    WidthsFor made{std::move(owner), show_counts, i18n::language(), fonts_generation()};
    LevelWidths& widths = ctx.get_temp_mut_or<LevelWidths>(memo, {});
    widths.pass = ctx.pass();
    if (widths.made == made) return;
    widths.made = std::move(made);
    widths.widths.clear();
}

void note_level_width(kit::Ui& ui, kit::Id memo, const void* level, float indent, const std::function<float()>& measure) {
    LevelWidths* widths = ui.ctx().get_temp<LevelWidths>(memo);
    if (!widths || !widths->made.owner || widths->pass != ui.ctx().pass()) {
        note_width(ui, measure());
        return;
    }
    const auto [it, made] = widths->widths.try_emplace(level_key(level, indent), 0.0f);
    if (made) it->second = measure();
    note_width(ui, it->second);
}

}  // namespace zorva::ui::panels::left
