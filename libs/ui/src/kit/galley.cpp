/*
 * Breaks text into measured rows that are ready to paint. layout() picks the font, splits the text
 * at newlines, wraps each paragraph if a width is given, and ends the text with the overflow mark
 * once the row limit is passed. layout_rich() lays out its sections as one joined text, then uses
 * each row's source offset to give parts of the row their section's colour.
 */
#include "zorva/ui/kit/galley.h"

#include <algorithm>

#include <imgui.h>

#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/shown_text.h"

namespace zorva::ui::kit {
namespace {

float width_of(ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, 1e30f, 0.0f, text.data(), text.data() + text.size()).x;
}

// Bytes of `text` that make whole UTF-8 characters and fit in `width` with `tail` after them.
std::size_t fitting_prefix(ImFont* font, float size, std::string_view text, std::string_view tail, float width) {
    // Drops one character at a time from the end until the rest and the tail fit. With glyphs and
    // tail 8 wide and a width of 50, five characters stay, since 5 * 8 + 8 = 48. The result is 0
    // if not even the tail fits.
    std::size_t n = text.size();
    while (n > 0) {
        std::string candidate(text.substr(0, n));
        candidate += tail;
        if (width_of(font, size, candidate) <= width) break;
        do --n;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80);
    }
    return n;
}

}  // namespace

std::span<Galley::Row> Galley::rows_mut() {
    if (!rows_.empty()) return rows_;
    return {&one_, has_one_ ? 1u : 0u};
}

// A single row lives in one_, which spares the vector for one-line text. The second row moves both
// into rows_, so the rows are in one place or the other and rows_mut can return one span.
void Galley::push_row(Row row) {
    if (!has_one_ && rows_.empty()) {
        one_ = std::move(row);
        has_one_ = true;
        return;
    }
    if (has_one_) {
        rows_.reserve(4);
        rows_.push_back(std::move(one_));
        one_ = {};
        has_one_ = false;
    }
    rows_.push_back(std::move(row));
}

Galley Galley::layout(std::string_view text, const TextLayout& layout) {
    Galley g;
    // An explicit font comes first, then ImGui's current font if neither family nor size is asked
    // for, then the nearest installed font, measured at the wanted size rather than its own.
    if (layout.font) {
        g.font_ = layout.font;
        g.font_size_ = layout.size > 0 ? layout.size : points_of(layout.font);
    } else if (layout.family.empty() && layout.size <= 0) {
        g.font_ = ImGui::GetFont();
        g.font_size_ = ImGui::GetFontSize();
    } else {
        const float wanted = layout.size > 0 ? layout.size : ImGui::GetFontSize();
        g.font_ = font_for(layout.family.empty() ? PROPORTIONAL_FAMILY : layout.family, wanted);
        g.font_size_ = wanted;
    }
    if (InstalledFonts* installed = installed_fonts()) installed->note(g.font_, text);
    note_shown(text);
    ImFont* font = g.font_;
    const float size = g.font_size_;
    const float line_height = size;
    const bool wrap = layout.wrap_width < std::numeric_limits<float>::infinity();
    // ImGui's wrapping takes a scale relative to the font's own size, while the width measuring
    // takes the size itself.
    const float scale = size / font->FontSize;
    const float limit = wrap ? layout.wrap_width : std::numeric_limits<float>::infinity();

    // Rows are made as their lines are found; a line beyond the row limit ends the text.
    std::size_t count = 0;
    std::string_view last_line;
    const auto with_overflow = [&](std::string_view line) {
        std::string row(line);
        row.resize(fitting_prefix(font, size, row, layout.overflow, limit));
        row += layout.overflow;
        return row;
    };
    const auto emit = [&](std::string_view line) {
        if (count == layout.max_rows) {
            g.elided_ = true;
            return false;
        }
        std::string row(line);
        if (layout.max_rows != std::numeric_limits<std::size_t>::max() && width_of(font, size, row) > limit) {
            row = with_overflow(line);
            g.elided_ = true;
        }
        const float y = static_cast<float>(count) * line_height;
        // The source offset comes from subtracting pointers, so line has to be a view into text
        // and not a copy.
        g.push_row({std::move(row), Rect{{0, y}, {0, y + line_height}}, {},
                    static_cast<std::size_t>(line.data() - text.data())});
        last_line = line;
        ++count;
        return true;
    };

    // Each newline starts another row, even an empty one: "a\n" makes two rows, and empty text
    // makes one.
    std::string_view rest = text;
    bool going = true;
    while (going) {
        const std::size_t nl = rest.find('\n');
        std::string_view paragraph = rest.substr(0, nl);
        if (wrap && !paragraph.empty()) {
            const char* p = paragraph.data();
            const char* end = p + paragraph.size();
            while (p < end && going) {
                const char* cut = font->CalcWordWrapPositionA(scale, p, end, std::max(layout.wrap_width, 1.0f));
                if (cut == p) cut = p + 1;  // a glyph wider than the width still takes a row
                while (cut < end && (static_cast<unsigned char>(*cut) & 0xc0) == 0x80) ++cut;
                // Spaces at a wrap belong to neither row: they are cut from the end here and
                // skipped before the next row starts.
                std::string_view row(p, static_cast<std::size_t>(cut - p));
                while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
                going = emit(row);
                p = cut;
                while (p < end && *p == ' ') ++p;
            }
        } else {
            going = emit(paragraph);
        }
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    // The mark is fitted to the unchanged source line, so a row that emit already cut doesn't get
    // it twice.
    const std::span<Row> rows = g.rows_mut();
    // Once anything was left out or cut, the last row kept ends in the overflow mark.
    if (g.elided_ && !rows.empty()) rows.back().text = with_overflow(last_line);
    for (Row& row : rows) {
        row.rect.max.x = width_of(font, size, row.text);
        g.size_.x = std::max(g.size_.x, row.rect.max.x);
    }
    g.size_.y = static_cast<float>(count) * line_height;
    // Reached when the row limit is zero; the galley still takes one line's height.
    if (count == 0) g.size_.y = line_height;
    return g;
}

// Runs are where a section and a row overlap, as offsets into the row. With sections "ab\nc" and
// "de", the second row is "cde" with source 3: the first section overlaps it at bytes 3 to 4,
// giving run 0 to 1, and the second at 4 to 6, giving run 1 to 3.
Galley Galley::layout_rich(std::span<const TextSection> sections, const TextLayout& layout) {
    std::string text;
    for (const auto& s : sections) text += s.text;
    Galley g = Galley::layout(text, layout);
    for (Row& row : g.rows_mut()) {
        const std::size_t source = row.source;
        std::size_t at = 0;  // where the section starts in the whole text
        for (const auto& s : sections) {
            const std::size_t begin = std::max(at, source), end = std::min(at + s.text.size(), source + row.text.size());
            at += s.text.size();
            if (begin >= end) continue;
            const std::size_t b = begin - source, e = end - source;
            row.runs.push_back({b, e, width_of(g.font_, g.font_size_, std::string_view(row.text).substr(0, b)), s.color});
        }
        // An ellipsis added to the row takes the colour of the run before it.
        if (!row.runs.empty()) row.runs.back().end = row.text.size();
    }
    return g;
}

}  // namespace zorva::ui::kit
