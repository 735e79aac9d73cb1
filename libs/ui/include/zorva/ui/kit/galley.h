#pragma once
// Text laid out for painting: one line, or wrapped at a width; with a row limit, the last
// row kept ends in an overflow character ("…") that fits in the width.

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/geometry.h"

struct ImFont;

namespace zorva::ui::kit {

struct TextLayout {
    ImFont* font = nullptr;  // none: the installed font of `family` nearest `size`
    float size = 0;          // 0: the font's own size
    // With neither a font, a family nor a size: the toolkit's current font.
    std::string_view family;
    float wrap_width = std::numeric_limits<float>::infinity();  // infinite: one line per paragraph
    std::size_t max_rows = std::numeric_limits<std::size_t>::max();
    std::string_view overflow = "…";
};

// A piece of rich text: its own colour (none: the colour the galley is painted with).
struct TextSection {
    std::string_view text;
    std::optional<Color32> color;
};

class Galley {
public:
    // Part of a row in one colour, from `begin` to `end` of the row's text.
    struct Run {
        std::size_t begin = 0, end = 0;
        float x = 0;  // from the row's left
        std::optional<Color32> color;
    };
    struct Row {
        std::string text;
        Rect rect;  // relative to the galley's top left
        std::vector<Run> runs;  // rich text only
        std::size_t source = 0;  // where the row starts in the text laid out
    };

    static Galley layout(std::string_view text, const TextLayout& layout = {});
    // Sections in their colours, laid out as one text.
    static Galley layout_rich(std::span<const TextSection> sections, const TextLayout& layout = {});

    std::span<const Row> rows() const {
        if (!rows_.empty()) return rows_;
        return {&one_, has_one_ ? 1u : 0u};
    }
    Vec2 size() const { return size_; }
    // True when rows were dropped or a row was cut to fit.
    bool elided() const { return elided_; }
    ImFont* font() const { return font_; }
    float font_size() const { return font_size_; }

private:
    std::span<Row> rows_mut();
    void push_row(Row row);

    // Most texts are one row, kept here without a heap block of its own; with more, all
    // rows stand in `rows_`.
    Row one_;
    bool has_one_ = false;
    std::vector<Row> rows_;
    Vec2 size_;
    bool elided_ = false;
    ImFont* font_ = nullptr;
    float font_size_ = 0;
};

}  // namespace zorva::ui::kit
