/*
 * Splits an ImGui draw list into two channels for the object's lifetime, so that opaque textures
 * passed to image() end up beneath whatever else is drawn to that list meanwhile.
 */
#include "zorva/ui/kit/opaque_layer.h"

#include "zorva/ui/imgui_frame.h"
#include "zorva/ui/kit/texture.h"

namespace zorva::ui::kit {

namespace {
constexpr int LAYER = 0, ABOVE = 1;
}  // namespace

OpaqueLayer::OpaqueLayer(ImDrawList* list) : list_(list) {
    splitter_.Split(list_, 2);
    splitter_.SetCurrentChannel(list_, ABOVE);
}

OpaqueLayer::~OpaqueLayer() {
    if (any_) {
        splitter_.SetCurrentChannel(list_, LAYER);
        list_->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }
    splitter_.Merge(list_);
}

void OpaqueLayer::image(Painter& painter, const Texture& texture, Rect rect) {
    if (!texture.opaque() || painter.draw_list() != list_) return painter.image(texture, rect);
    splitter_.SetCurrentChannel(list_, LAYER);
    // Queued once, ahead of the first image; the destructor's reset closes this channel, so the
    // one above starts from normal render state.
    if (!any_) list_->AddCallback(imgui_frame::opaque_copy, nullptr);
    any_ = true;
    painter.image(texture, rect);
    splitter_.SetCurrentChannel(list_, ABOVE);
}

}  // namespace zorva::ui::kit
