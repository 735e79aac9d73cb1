/*
 * Turns a frame of ImGui's output into the software painter's input: the atlas becomes a
 * premultiplied image, and the draw lists become clipped meshes with premultiplied vertex colours.
 * Positions and clip rectangles are shifted so that the display's top-left corner is the origin.
 * The font's texture id, given by the caller, decides how each mesh's texture is labelled.
 */
#include "zorva/ui/paint/imgui_frame.h"

#include <cstdint>
#include <cstring>

namespace zorva::ui::imgui_frame {

softpaint::Color32 premultiplied(ImU32 c) {
    const unsigned r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff, a = (c >> 24) & 0xff;
    // Adding 127 rounds to the nearest byte: 255 at alpha 128 gives (32640 + 127) / 255 = 128.
    const auto mul = [a](unsigned v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
    return {mul(r), mul(g), mul(b), static_cast<std::uint8_t>(a)};
}

softpaint::TextureId texture_id(ImTextureID id, ImTextureID font) {
    // The first member is false for the font's own id and true for every other.
    return {id != font, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id))};
}

std::shared_ptr<softpaint::ImageRgba> font_atlas(ImGuiIO& io) {
    ImFontAtlas& atlas = *io.Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    auto image = std::make_shared<softpaint::ImageRgba>();
    // An atlas of coverage alone (ours, and ImGui's own): its RGBA form is white with the
    // coverage as alpha, so the premultiplied texel is the coverage in every channel. Taken from
    // the coverage, the RGBA form is neither made nor converted texel by texel.
    if (!atlas.TexPixelsUseColors && (atlas.TexPixelsAlpha8 || !atlas.TexPixelsRGBA32)) {
        atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
        // The call above builds an atlas that has no pixels yet, and a build can bring in coloured
        // glyphs, so the flag is tested again; with colours the RGBA path below takes over.
        if (pixels && !atlas.TexPixelsUseColors) {
            image->width = static_cast<std::size_t>(width);
            image->height = static_cast<std::size_t>(height);
            const std::size_t count = image->width * image->height;
            image->pixels.reserve(count);
            for (std::size_t i = 0; i < count; ++i) image->pixels.push_back({pixels[i], pixels[i], pixels[i], pixels[i]});
            return image;
        }
    }
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    image->width = static_cast<std::size_t>(width);
    image->height = static_cast<std::size_t>(height);
    image->pixels.resize(image->width * image->height);
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
        ImU32 c;
        // Copied out because a byte pointer promises neither the alignment nor the type of an
        // ImU32.
        std::memcpy(&c, pixels + 4 * i, 4);
        image->pixels[i] = premultiplied(c);
    }
    return image;
}

std::vector<softpaint::ClippedPrimitive> primitives_of(const ImDrawData& data, ImTextureID font) {
    std::vector<softpaint::ClippedPrimitive> out;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        const auto vertices = [&](bool as_is) {
            std::vector<softpaint::Vertex> verts;
            verts.reserve(static_cast<std::size_t>(list.VtxBuffer.Size));
            for (const ImDrawVert& v : list.VtxBuffer) {
                softpaint::Color32 c = premultiplied(v.col);
                if (as_is) c = {static_cast<std::uint8_t>(v.col & 0xff), static_cast<std::uint8_t>((v.col >> 8) & 0xff),
                                static_cast<std::uint8_t>((v.col >> 16) & 0xff), static_cast<std::uint8_t>(v.col >> 24)};
                verts.push_back({v.pos.x - data.DisplayPos.x, v.pos.y - data.DisplayPos.y, v.uv.x, v.uv.y, c});
            }
            return verts;
        };
        const std::vector<softpaint::Vertex> verts = vertices(false);
        std::vector<softpaint::Vertex> verts_as_is;  // made when a premultiplied run appears
        // Starts false for each draw list, so a blend mark does not carry over into the next list.
        bool as_is = false;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            softpaint::ClippedPrimitive p{cmd.ClipRect.x - data.DisplayPos.x, cmd.ClipRect.y - data.DisplayPos.y,
                                          cmd.ClipRect.z - data.DisplayPos.x, cmd.ClipRect.w - data.DisplayPos.y,
                                          std::nullopt};
            // Callbacks are only compared by address, not called: this one switches the commands
            // after it to colours that are already premultiplied, until a reset.
            if (cmd.UserCallback == premultiplied_blend) {
                as_is = true;
                if (verts_as_is.empty()) verts_as_is = vertices(true);
            } else if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                as_is = false;
            }
            if (!cmd.UserCallback) {
                softpaint::Mesh mesh;
                mesh.indices.reserve(cmd.ElemCount);
                // Indices count from the command's VtxOffset; adding it makes them point into the
                // whole list: 5 at offset 65536 becomes 65541.
                for (unsigned i = 0; i < cmd.ElemCount; ++i)
                    mesh.indices.push_back(list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset);
                // Copied, not moved, since later commands of the list draw from the same vertices.
                mesh.vertices = as_is ? verts_as_is : verts;
                mesh.texture = texture_id(cmd.TextureId, font);
                p.mesh = std::move(mesh);
            }
            // A callback command goes out too, without a mesh; the painter skips it.
            out.push_back(std::move(p));
        }
    }
    return out;
}

}  // namespace zorva::ui::imgui_frame
