#pragma once
// Dear ImGui's output prepared for the software painter. ImGui's colours are straight alpha
// and the painter's premultiplied, so vertex colours and the font atlas are converted on the
// way in; the picture then equals OpenGL's blending of the same draw data.
#include <imgui.h>

#include <memory>
#include <vector>

#include "zorva/ui/paint/softpaint.h"

namespace zorva::ui::imgui_frame {

softpaint::Color32 premultiplied(ImU32 c);

// A draw-list callback: what follows, until ImDrawCallback_ResetRenderState, holds
// premultiplied texture pixels and vertex colours, blended as such (OpenGL renderer); the
// software painter takes those vertex colours as they are.
void premultiplied_blend(const ImDrawList* list, const ImDrawCmd* cmd);
// A draw-list callback: what follows, until ImDrawCallback_ResetRenderState, is opaque and
// written without blending (OpenGL renderer); the software painter blends it, to the same
// pixels.
void opaque_copy(const ImDrawList* list, const ImDrawCmd* cmd);
// As opaque_copy, for opaque pictures drawn untinted (white vertex colours): the OpenGL
// renderer takes their texels as they are, without the colour's product.
void opaque_picture(const ImDrawList* list, const ImDrawCmd* cmd);

// The painter's name for an ImGui texture; `font` names the font atlas, every other texture
// is the caller's.
softpaint::TextureId texture_id(ImTextureID id, ImTextureID font);

// The font atlas as RGBA, premultiplied.
std::shared_ptr<softpaint::ImageRgba> font_atlas(ImGuiIO& io);

// The draw lists cloned into the painter's primitives, in points from the display's corner.
std::vector<softpaint::ClippedPrimitive> primitives_of(const ImDrawData& data, ImTextureID font);

}  // namespace zorva::ui::imgui_frame
