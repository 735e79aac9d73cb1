// The template tags of the Import Photos dialog: the switch and help panel beside its rename
// and folder fields, a tag put in at the cursor, the unknown-tag warning and the example of
// where the first selected photo goes.

#include "zorva/ui/tasks/import_tags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/import/import.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/tasks/import_dialog.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::import {

namespace {

using i18n::tr;

// One line of the help panel. The tag is both the text a click inserts and the sample its example
// is made from; also holds a second spelling, empty when there is none; meaning is the key for the
// translation.
struct TagRow {
    std::string_view tag, also, meaning;
};

// translated
constexpr std::array<TagRow, 14> TAGS{{
    {"{name}", "{filename}", "Original file name without its extension"},
    {"{num}", "", "The number at the end of the original name (IMG_0042 \u2192 0042)"},
    {"{seq}", "{n}", "Sequence number, counting from the start number"},
    {"{seq:3}", "{n:3}", "Sequence number zero-padded to N digits (1\u20139)"},
    {"{date}", "", "Capture date as YYYYMMDD"},
    {"{date:%Y%m%d_%H%M%S}", "", "Capture date and time in your own format (directives below)"},
    {"{folder}", "", "Name of the folder the original is in"},
    {"{camera}", "", "Camera make and model"},
    {"{lens}", "", "Lens"},
    {"{iso}", "", "ISO speed"},
    {"{rating}", "", "Star rating (0\u20135)"},
    {"{title}", "", "Title metadata"},
    {"{creator}", "", "Creator metadata"},
    {"{ext}", "", "Original extension without the dot"},
}};

// translated
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> DIRECTIVES{{
    {"%Y", "year, 4 digits"},
    {"%y", "year, 2 digits"},
    {"%m", "month 01\u201312"},
    {"%d", "day 01\u201331"},
    {"%H", "hour 00\u201323"},
    {"%M", "minute"},
    {"%S", "second"},
    {"%%", "a literal %"},
}};

// translated
constexpr std::array<std::string_view, 6> NOTES{
    "The original extension is always added; {ext} only puts it inside the name as well.",
    "A blank template keeps the original names.",
    "{date} is the capture time; a photo without one uses the time it was imported.",
    "Missing metadata ({camera}, {title}\u2026) leaves an empty gap; a name that comes out empty keeps the original name.",
    "Unknown tags stay as typed \u2014 check the preview for a {typo}.",
    "Characters not allowed in file names (/ \\ : * ? \" < > |) become -; an existing name gets -1, -2\u2026.",
};

constexpr float HELP_HEIGHT = 170;
constexpr float LEAST_FIELD_WIDTH = 80;
constexpr float COLUMN_GAP = 10;
// Narrower than this, a meaning wraps into a line or two per word.
constexpr float LEAST_MEANING_WIDTH = 160;
constexpr float MEANING_INDENT = 12;

// Derived from the field's id, so fields with different ids open and close their help separately.
kit::Id open_id(std::string_view id) { return kit::Id::of(id).with("tags-open"); }

// Byte offset of character `n` of a UTF-8 text (its length past the end).
std::size_t byte_of(std::string_view text, std::size_t n) {
    // A step passes one lead byte and the continuation bytes after it, those of the form 10xxxxxx.
    // In a text of é and 1, character 1 begins at byte 2, as é takes two bytes.
    std::size_t at = 0;
    for (std::size_t chars = 0; at < text.size() && chars < n; ++chars) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) ++at;
    }
    return at;
}

// Measures the examples as they are drawn now, so the choice of layout follows the font in use.
float widest_example() {
    float widest = 0;
    for (const auto& row : TAGS)
        widest = std::max(widest, kit::Galley::layout(naming::token_example(row.tag), {}).size().x);
    return widest;
}

// Counts the bytes that aren't continuation bytes: é followed by 1 is three bytes and two
// characters. For valid UTF-8 it is the counterpart of byte_of, which maps this count back to the
// size of the text.
std::size_t chars_of(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    return n;
}

}  // namespace

bool tag_toggle(kit::Ui& ui, std::string_view id) {
    auto& ctx = ui.ctx();
    // A reference into the context's own storage, so flipping it below lasts into the following
    // frames. The button of this frame is still drawn with the old state, while the return value
    // is the new one.
    bool& open = ctx.get_temp_mut_or<bool>(open_id(id), false);
    const auto response = widgets::text_button(ui, std::string(id) + "Tags", "Tags", open);
    ui.on_hover_text(response, tr("Show the template tags; click one to insert it"));
    if (response.clicked()) open = !open;
    return open;
}

// The width left for the field once the Tags button has its room: the label plus 18, or 37 if that
// is more, and the spacing. With 300 available, a label of 25 and a spacing of 8, the field gets
// 300 - 43 - 8 = 249. It never goes below the least width, even where the row is too narrow.
float tag_field_width(kit::Ui& ui) {
    const kit::Galley g = kit::Galley::layout(tr("Tags"), {.size = 11.5f, .family = theme::SEMIBOLD_FAMILY});
    return std::max(LEAST_FIELD_WIDTH, ui.available_width() - std::max(g.size().x + 18, 37.0f) - ui.spacing().x);
}

// Puts the tag in place of the selection, or at the end when the field has none. Selections count
// characters and strings count bytes, so positions are converted before the text is changed.
void insert_at_cursor(kit::Context& ctx, kit::Id field, std::string& text, std::string_view tag) {
    const auto length = static_cast<int>(chars_of(text));
    const auto selection = kit::text_edit_selection(field);
    int from = length, to = length;
    if (selection) {
        // A selection made backwards has its start after its end, hence the smaller and the larger
        // of the two. Clamping covers a stored selection that reaches past a text that has since
        // become shorter.
        from = std::clamp(std::min(selection->start, selection->end), 0, length);
        to = std::clamp(std::max(selection->start, selection->end), 0, length);
    }
    // In é-x with the middle character selected, characters 1 to 2 are bytes 2 to 3. Inserting
    // {num} gives é{num}x, and the cursor goes to 1 + 5 = 6.
    const std::size_t begin = byte_of(text, static_cast<std::size_t>(from));
    const std::size_t end = byte_of(text, static_cast<std::size_t>(to));
    text.replace(begin, end - begin, tag);
    const int after = from + static_cast<int>(chars_of(tag));
    // The template fields are one-line edits.
    kit::set_text_edit_selection(field, kit::TextSelection{after, after, after}, static_cast<int>(chars_of(text)), true);
    // The click landed on a button, so the field asks for the focus to let typing go on behind the
    // tag.
    ctx.request_focus(field);
}

// Draws the tag list in one of two layouts by the width at hand, then the date directives and the
// notes below it. A click on a tag changes the caller's text directly.
void tag_help(kit::Ui& ui, std::string_view id, kit::Id field, std::string& text) {
    auto& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::string name(id);
    ui.frame(kit::FrameStyle{.inner_margin = 6, .rounding = 4, .fill = t.inset, .stroke = {1, t.divider}}, [&](kit::Ui& panel) {
        panel.label(tr("Click a tag to insert it. Examples are for IMG_0042.CR3 taken 14 Jan 2026, 05:58:48."), t.text_dim);
        panel.scroll_area(name + "tags", HELP_HEIGHT, [&](kit::Ui& area) {
            // Kept to be put back at the end, as the tighter spacing is meant for the list only.
            const kit::Vec2 spacing = area.spacing();
            area.set_spacing({COLUMN_GAP, 2});
            const auto tag_button = [&](kit::Ui& at, std::size_t i) {
                const auto& row = TAGS[i];
                const auto clicked = at.button(row.tag);
                widgets::register_widget(ctx, fmt::format("button:{}Tag-{}", id, i), clicked.rect);
                at.on_hover_text(clicked, row.also.empty()
                                              ? std::string(tr("Insert at the cursor"))
                                              : fmt::format(fmt::runtime(tr("Insert at the cursor (also written {})")), row.also));
                if (clicked.clicked()) insert_at_cursor(ctx, field, text, row.tag);
                // The drawn width is handed back because both layouts collect the widest one for
                // the next frame.
                return clicked.rect.width();
            };
            // The widest tag of the frame before: where the examples line up in a narrow panel.
            float& tag_column = ctx.get_temp_mut_or<float>(kit::Id::of(name).with("tag-column"), 0.0f);
            // Copied so that the rows of a frame are placed by one value while the new maximum is
            // still being gathered. It is 0 on the first frame.
            const float widest_tag = tag_column;
            // What remains for the meaning after the tag, the example and two gaps decides the
            // layout. With 500 available, tags of 150 and examples of 120, 210 remain and three
            // columns fit; with 440 only 150 remain and the rows are stacked.
            const bool beside = area.available_width() - widest_tag - 2 * COLUMN_GAP - widest_example() >= LEAST_MEANING_WIDTH;
            float widest = 0;
            if (beside) {
                area.grid(name + "tag-grid", 3, false, t.row, [&](kit::Grid& grid) {
                    for (std::size_t i = 0; i < TAGS.size(); ++i) {
                        grid.cell([&](kit::Ui& cell) { widest = std::max(widest, tag_button(cell, i)); });
                        grid.cell([&](kit::Ui& cell) { cell.label(tr(TAGS[i].meaning), t.text); });
                        grid.cell([&](kit::Ui& cell) { cell.label(naming::token_example(TAGS[i].tag), t.text_dim); });
                        grid.end_row();
                    }
                });
            } else {
                // Too narrow for three columns: each tag with its example on one line, the
                // meaning under them across the panel.
                for (std::size_t i = 0; i < TAGS.size(); ++i) {
                    area.horizontal([&](kit::Ui& line) {
                        const float drawn = tag_button(line, i);
                        widest = std::max(widest, drawn);
                        // Fills a short tag up to the column, so the examples start at the same
                        // place: a tag of 90 in a column of 150 gets 60 more. A tag wider than
                        // last frame's maximum gets nothing, since the space must not be negative.
                        line.add_space(std::max(widest_tag - drawn, 0.0f));
                        line.label(naming::token_example(TAGS[i].tag), t.text_dim);
                    });
                    const kit::Pos2 at = area.cursor();
                    // The child begins at the indent and reaches to the right edge of the area, so
                    // the meaning wraps there instead of under the example.
                    area.child_at(kit::Rect{{at.x + MEANING_INDENT, at.y}, area.max_rect().max}, kit::Direction::TopDown,
                                  [&](kit::Ui& under) { under.label(tr(TAGS[i].meaning), t.text); });
                    area.add_space(4);
                }
            }
            // Another frame is needed to lay the rows out with the new width. The half-unit
            // tolerance keeps tiny differences in measuring from asking for repaints without end.
            if (std::abs(widest - tag_column) > 0.5f) {
                tag_column = widest;
                ctx.request_repaint();
            }
            area.set_spacing(spacing);
        });
        std::string directives;
        for (const auto& [directive, meaning] : DIRECTIVES)
            directives += (directives.empty() ? "" : " \u00b7 ") + std::string(directive) + " " + std::string(tr(meaning));
        // The text names the tag in braces: its placeholder is filled by hand, not by fmt.
        std::string heading(tr("{date:\u2026} directives: {}"));
        // Replaces the last pair of empty braces. A translation without the pair is shown as it
        // is, without the directives.
        if (const auto at = heading.rfind("{}"); at != std::string::npos) heading.replace(at, 2, directives);
        panel.label(heading, t.text_dim);
        for (const auto note : NOTES) panel.label(fmt::format("\u2022 {}", tr(note)), t.text_dim);
    });
}

// Nothing is returned when the tags are all known, so the caller has no empty warning to draw.
std::optional<ColouredText> unknown_tags_warning(kit::Context& ctx, std::string_view template_text) {
    const auto unknown = naming::unknown_tokens(template_text);
    if (unknown.empty()) return std::nullopt;
    std::string listed;
    for (const auto& tag : unknown) listed += (listed.empty() ? "" : " ") + tag;
    const bool one = unknown.size() == 1;
    // One unknown tag reads "Unknown tag {typo} stays as typed", two read "Unknown tags {a} {b}
    // stay as typed". The tags go in as an argument, so their braces aren't taken for
    // placeholders. The format is translated at run time and can't be checked at compile time.
    return ColouredText{fmt::format(fmt::runtime(tr("Unknown tag{} {} stay{} as typed (see Tags)")), one ? "" : "s",
                                    listed, one ? "s" : ""),
                        theme::tokens(ctx).warning};
}

// Works out the path for the first selected photo without copying or importing it. There is no
// example when nothing is selected or the folder template can't be used.
std::optional<std::string> example_destination(const TaskScope& scope, const ImportDialog& dialog) {
    const auto first = dialog.first_selected();
    if (!first) return std::nullopt;
    const auto& candidate = dialog.candidates()[*first];

    // Two levels of absence: no outer value means there is no usable setting and ends the example,
    // while an empty inner one keeps the default Organize.
    const auto organize_text = dialog.organize_param();
    if (!organize_text) return std::nullopt;
    engine::import::Organize organize;
    if (*organize_text) {
        const auto parsed = engine::import::Organize::parse(**organize_text);
        if (!parsed) return std::nullopt;
        organize = *parsed;
    }

    auto& session = scope.session;
    // A throwaway photo with id 0 that exists only to fill in the templates; it isn't added to the
    // catalog here.
    auto photo = catalog::model::Photo::create(catalog::model::PhotoId{0}, catalog::model::Source::file(candidate.path),
                                               candidate.name, candidate.format, candidate.width, candidate.height,
                                               session.now());
    photo.captured = candidate.captured;
    // Metadata comes from the scan's probes and the file isn't read again. Without a cached probe,
    // the tags that depend on metadata have nothing from the file to show.
    if (const auto cached = session.probe_cache.find(candidate.path); cached != session.probe_cache.end())
        photo.meta = cached->second.info.meta;

    // Trimmed first, so a template of spaces counts as blank and keeps the candidate's name.
    const std::string rename(base::trim_white(dialog.rename));
    const std::string name = rename.empty() ? candidate.name : naming::expand(rename, photo, 1);

    std::filesystem::path path;
    // A destination typed in the dialog wins, then Originals in the library's storage folder. With
    // neither, the example is a relative path that starts at Originals.
    if (const auto destination = base::trim_white(dialog.destination); !destination.empty())
        path = catalog::query::trim_folder(destination);
    else if (const auto& storage = session.library.storage; storage && !storage->folder.empty())
        path = storage->folder / "Originals";
    else
        path = "Originals";
    // The template's folders go between the destination and the name, in their order: with /p,
    // then 2026 and 01, a.jpg ends up as /p/2026/01/a.jpg.
    for (const auto& folder : organize.folders(photo)) path /= folder;
    path /= name;
    return base::to_valid_utf8(path.string());
}

}  // namespace zorva::ui::import
