#pragma once
// Text laid out for painting: one line, or wrapped at a width; with a row limit, the last
// row kept ends in an overflow character ("…") that fits in the width.

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/kit/geometry.h"

struct ImFont;

namespace zorva::ui::kit {

struct TextLayout {
    ImFont* font = nullptr;  // none: the toolkit's current font
    float size = 0;          // 0: the font's own size
    float wrap_width = std::numeric_limits<float>::infinity();  // infinite: one line per paragraph
    std::size_t max_rows = std::numeric_limits<std::size_t>::max();
    std::string_view overflow = "…";
};

class Galley {
public:
    struct Row {
        std::string text;
        Rect rect;  // relative to the galley's top left
    };

    static Galley layout(std::string_view text, const TextLayout& layout = {});

    const std::vector<Row>& rows() const { return rows_; }
    Vec2 size() const { return size_; }
    // True when rows were dropped or a row was cut to fit.
    bool elided() const { return elided_; }
    ImFont* font() const { return font_; }
    float font_size() const { return font_size_; }

private:
    std::vector<Row> rows_;
    Vec2 size_;
    bool elided_ = false;
    ImFont* font_ = nullptr;
    float font_size_ = 0;
};

}  // namespace zorva::ui::kit
