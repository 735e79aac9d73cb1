#pragma once
// Opaque pictures and opaque square-cornered fills of a draw list gathered beneath what else
// is drawn in it meanwhile, in one run without blending: llvmpipe copies a pixel for less than
// it blends one, and for opaque pixels the two agree. For views where nothing else lies under
// them and they do not overlap one another (the grid's cells).

#include <imgui.h>

#include "zorva/ui/kit/painter.h"

namespace zorva::ui::kit {

class OpaqueLayer {
public:
    // What `list` is given from here on goes above the layer.
    explicit OpaqueLayer(ImDrawList* list);
    // Puts the layer beneath it.
    ~OpaqueLayer();
    OpaqueLayer(const OpaqueLayer&) = delete;
    OpaqueLayer& operator=(const OpaqueLayer&) = delete;

    // As `painter.image`, into the layer when the texture is opaque (else in order, above).
    void image(Painter& painter, const Texture& texture, Rect rect);
    // As `painter.rect_filled` with square corners, into the layer when `colour` is opaque.
    void fill(Painter& painter, Rect rect, Color32 colour);

private:
    void enter(int channel);

    ImDrawList* list_;
    ImDrawListSplitter splitter_;
    bool any_ = false, pictures_ = false;
};

}  // namespace zorva::ui::kit
