// What the people views share: names cut to a width at whole characters, the rename dialog,
// the sizes that follow the grid's thumbnail size, the rows in sight, and the face cut-outs.

#include <algorithm>
#include <cmath>

#include "zorva/base/unicode.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::people {

namespace {

constexpr std::string_view ELLIPSIS = "…";

// Measures the text unwrapped. The caller's wrap width and row limit are lifted on a copy, since a
// wrapped layout would report a width that seems to fit.
float width_of(std::string_view text, const kit::TextLayout& font) {
    kit::TextLayout one_line = font;
    one_line.wrap_width = std::numeric_limits<float>::infinity();
    one_line.max_rows = std::numeric_limits<std::size_t>::max();
    return kit::Galley::layout(text, one_line).size().x;
}

}  // namespace

// Returns the text unchanged if it fits, else the longest run of leading characters that fits
// together with the ellipsis. If not even one character fits, the ellipsis alone is returned,
// without checking that it fits.
std::string fit(std::string_view text, const kit::TextLayout& font, float max_width) {
    if (width_of(text, font) <= max_width) return std::string(text);
    // Whole characters: a combining accent stays with its letter.
    const std::vector<std::string_view> clusters = base::grapheme_clusters(text);
    // The clusters are consecutive slices of the text, so adding up the sizes of the first n gives
    // the byte offset at which to cut.
    const auto prefix = [&](std::size_t n) {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < n; ++i) bytes += clusters[i].size();
        return std::string(text.substr(0, bytes)) + std::string(ELLIPSIS);
    };
    // The widths grow with the prefix: the longest that fits, found by halving.
    std::size_t fits = 0, fails = clusters.size();  // prefix lengths known to fit and not
    // The answer always lies in the range from `fits` up to, but not including, `fails`. The full
    // length starts as failing because the text was too wide even without an ellipsis, and 0 is
    // assumed to fit unmeasured. Eight characters take three measurements: 4, then 2 or 6, then
    // the one between. With no clusters the loop is skipped.
    while (fails - fits > 1) {
        const std::size_t mid = fits + (fails - fits) / 2;
        if (width_of(prefix(mid), font) <= max_width)
            fits = mid;
        else
            fails = mid;
    }
    if (fits == 0) return std::string(ELLIPSIS);
    return prefix(fits);
}

// Both strings are copies, so the caller's view need not outlive the call. Assigning replaces a
// dialog that is already set.
void open_rename(state::UiState& state, std::string_view name) {
    state.dialog = state::Dialog(state::dialogs::RenamePerson{std::string(name), std::string(name), false});
}

// Maps thumbnail sizes 90 to 480 evenly onto cards of 84 to 260 and tiles of 56 to 180; sizes
// outside that range stop at the ends. A thumbnail size of 285 is halfway and gives 172 and 118. A
// size that is not finite takes 0.4 of the way.
Sizes sizes(float thumb_size) {
    float t = (thumb_size - 90.0f) / 390.0f;
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.4f;
    return {84.0f + 176.0f * t, 56.0f + 124.0f * t};
}

// Never returns 0, because callers divide by the result and take remainders with it. With 800
// available, margins of 26 and a pitch of 186, 774 / 186 = 4.16 gives 4 columns.
std::size_t columns(float available, float margins, float pitch) {
    const float n = std::floor((available - margins) / pitch);
    return std::isfinite(n) && n >= 1 ? static_cast<std::size_t>(n) : 1;
}

// Gives the rows that touch the view as a range whose end is not included. `top`, `bottom` and
// `offset`, where row 0 starts, must be measured from the same origin. With pitch 100, offset 20
// and a view from 250 to 600, ten rows give 2 to 6, so rows 2, 3, 4 and 5 are laid out.
Rows visible_rows(float top, float bottom, float offset, float pitch, std::size_t rows) {
    // Negative and non-finite values become 0 before the cast, since converting them to an
    // unsigned integer is undefined.
    const auto whole = [](float v) { return std::isfinite(v) && v > 0 ? static_cast<std::size_t>(v) : std::size_t{0}; };
    const std::size_t first = whole(std::floor((top - offset) / pitch));
    const std::size_t last = std::min(whole(std::ceil((bottom - offset) / pitch)), rows);
    // Once the view has scrolled past the last row, `first` would exceed `last`; the minimum turns
    // that into an empty range.
    return {std::min(first, last), last};
}

std::string badge(std::uint64_t photos) { return photos > 999 ? std::string("999+") : std::to_string(photos); }

// Draws nothing when no job can be made or no texture is returned, so callers paint their own
// background first and call again on later frames.
void face_picture(engine::Session& session, render::Renderer& renderer, kit::Painter& painter, std::uint64_t photo,
                  const geom::Rect& box, kit::Rect rect, float side_pixels) {
    // Rounded up so the picture has at least one pixel for each on screen: 211.2 asks for 212. The
    // floor of 1 rules out an empty picture.
    const auto side = static_cast<std::uint64_t>(std::max(1.0f, std::ceil(side_pixels)));
    auto job = engine::RenderJobs{session}.face(catalog::model::PhotoId{photo}, {box.x0, box.y0, box.x1, box.y1}, side);
    if (!job) return;
    if (const render::Tex* tex = renderer.variant(std::move(*job))) painter.image(tex->texture, rect);
}

void want_face_pictures(render::Renderer& renderer, std::size_t count) { renderer.want_variants(count); }

kit::TextLayout font(float size, bool semibold) {
    return {.size = size, .family = semibold ? theme::SEMIBOLD_FAMILY : theme::PROPORTIONAL};
}

// Compares byte by byte and folds only A to Z, so accented letters must match exactly and the
// result does not depend on the locale.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// `at.y` is the vertical middle of the text, and `at.x` its left or right edge as `edge` says.
void text_at(kit::Painter& painter, kit::Pos2 at, std::string_view text, const kit::TextLayout& font, kit::Color32 colour,
             Edge edge) {
    const kit::Galley g = kit::Galley::layout(text, font);
    const float x = edge == Edge::Left ? at.x : at.x - g.size().x;
    painter.galley({x, at.y - g.size().y / 2}, g, colour);
}

kit::Response plain_button(kit::Ui& ui, std::string_view key, std::string_view text, float size, kit::Color32 colour,
                           float min_width) {
    const kit::Galley g = kit::Galley::layout(text, {.size = size});
    // Above what lies under it (the loupe under the name field's window).
    const auto [rect, r] = ui.allocate_exact_size({std::max(min_width, g.size().x + 8), g.size().y + 6}, kit::Sense::click_only().above());
    if (r.hovered()) ui.painter().rect_filled(rect, 3, kit::Color32{255, 255, 255, 18});
    // The text starts 4 from the left edge even when `min_width` makes the button wider, so
    // buttons stacked in a column line up.
    ui.painter().galley({rect.min.x + 4, rect.center().y - g.size().y / 2}, g, colour);
    // Registered twice: here with its role and text under the response's id, and below under the
    // caller's key, by which its rectangle can be looked up.
    ui.ctx().register_widget({r.id, kit::Role::Button, std::string(text), std::nullopt, false, true, std::nullopt, rect});
    widgets::register_widget(ui.ctx(), std::string(key), rect);
    return r;
}

}  // namespace zorva::ui::panels::people
