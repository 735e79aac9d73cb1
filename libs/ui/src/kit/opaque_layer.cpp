/*
 * Sorts opaque fills and pictures into two lower channels of one ImDrawList, so that after the
 * merge they lie beneath everything else drawn while the object lives. The first opaque draw puts
 * a render-state callback at the start of the lowest channel. What is not opaque, or belongs to
 * another list, goes straight to the painter.
 */
#include "zorva/ui/kit/opaque_layer.h"

#include <utility>

#include "zorva/ui/paint/imgui_frame.h"
#include "zorva/ui/kit/texture.h"

namespace zorva::ui::kit {

namespace {
// The fills and the pictures apart, so that each keeps to one texture and draws in few calls.
constexpr int FILLS = 0, PICTURES = 1, ABOVE = 2;
}  // namespace

OpaqueLayer::OpaqueLayer(ImDrawList* list) : list_(list) {
    splitter_.Split(list_, 3);
    splitter_.SetCurrentChannel(list_, ABOVE);
}

OpaqueLayer::~OpaqueLayer() {
    if (any_) {
        splitter_.SetCurrentChannel(list_, PICTURES);
        // Ending the PICTURES channel with the reset gives the ABOVE channel, merged after it, the
        // usual render state back.
        list_->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }
    splitter_.Merge(list_);
}

void OpaqueLayer::enter(int channel) {
    if (!any_) {
        splitter_.SetCurrentChannel(list_, FILLS);
        list_->AddCallback(imgui_frame::opaque_copy, nullptr);
        any_ = true;
    }
    splitter_.SetCurrentChannel(list_, channel);
}

void OpaqueLayer::image(Painter& painter, const Texture& texture, Rect rect) {
    if (!texture.opaque() || painter.draw_list() != list_) return painter.image(texture, rect);
    enter(PICTURES);
    if (!std::exchange(pictures_, true)) list_->AddCallback(imgui_frame::opaque_picture, nullptr);
    painter.image(texture, rect);
    splitter_.SetCurrentChannel(list_, ABOVE);
}

void OpaqueLayer::fill(Painter& painter, Rect rect, Color32 colour) {
    if (colour.a != 255 || painter.draw_list() != list_) return painter.rect_filled(rect, 0, colour);
    enter(FILLS);
    painter.rect_filled(rect, 0, colour);
    splitter_.SetCurrentChannel(list_, ABOVE);
}

}  // namespace zorva::ui::kit
