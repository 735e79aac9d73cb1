/*
 * Creates, changes and frees the textures of the window in `current`, behind an opaque handle that
 * is an OpenGL name under glow and a counted id under the software painter. Each change raises
 * texture_changes and adds the handle to written_textures, which show_frame in window.cpp uses to
 * decide whether the picture on screen is out of date. OpenGL textures are written at once, while
 * the painter's go as a delta into the window's store. Without a window, creation gives null and
 * the other changes do nothing.
 */
#include "zorva/ui/shell/shell.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "shell/window_state.h"
#include "zorva/ui/paint/imgui_frame.h"

// The UI's textures: OpenGL's, or the software painter's store.
namespace zorva::ui::shell {


// ---- textures --------------------------------------------------------------------------

namespace {

// The first id handed out; below it lie the font atlas's.
std::uintptr_t next_texture = 16;

static_assert(sizeof(softpaint::Color32) == 4, "pixels go to OpenGL as they are");

// Pixels stay premultiplied on the GPU: they are drawn with premultiplied blending
// (imgui_frame::premultiplied_blend), so an upload is a plain copy.
struct Rgba {
    // Borrowed from the caller, so an Rgba must not outlive the pixels it was made from.
    const void* bytes;
    std::size_t width, height;
    const softpaint::ImageRgba* image = nullptr;  // when the bytes are its pixels
};

Rgba rgba_of(const softpaint::ImageRgba& image) { return {image.pixels.data(), image.width, image.height, &image}; }

// The store shares ownership of what it is given, so it gets a copy of its own and the caller may
// drop the pixels after the call. Null bytes leave the pixels as resize made them.
std::shared_ptr<softpaint::ImageRgba> painter_copy(Rgba image) {
    if (image.image) return std::make_shared<softpaint::ImageRgba>(*image.image);
    auto out = std::make_shared<softpaint::ImageRgba>();
    out->width = image.width;
    out->height = image.height;
    out->pixels.resize(image.width * image.height);
    if (!out->pixels.empty() && image.bytes) std::memcpy(out->pixels.data(), image.bytes, out->pixels.size() * sizeof(softpaint::Color32));
    return out;
}

GLint gl_filter(softpaint::Filter f) { return f == softpaint::Filter::nearest ? GL_NEAREST : GL_LINEAR; }

// Undoes the widening in create, where the 32-bit name was stored in the pointer's value. It is
// meaningful only for handles made under glow.
GLuint gl_name(void* texture) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)); }

// A window of whole frames writes from the caller's pixels, by none of the buffers' steps.
void gl_whole(Rgba image) {
    if (!current->whole_frames) return gl_write_whole(current->uploads, image.width, image.height, image.bytes);
    // Unpack settings belong to the context, not the texture, so they are set before each upload.
    // Rows are tightly packed four-byte pixels: a row of 3 takes 12 bytes, and an alignment of 4
    // adds no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.bytes);
}

// Writes into the texture bound at the moment, so callers bind theirs first. (x, y) is the part's
// first pixel.
void gl_part(std::size_t x, std::size_t y, Rgba image) {
    if (!current->whole_frames) return gl_write_part(current->uploads, x, y, image.width, image.height, image.bytes);
    if (image.width == 0 || image.height == 0 || !image.bytes) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(image.width),
                    static_cast<GLsizei>(image.height), GL_RGBA, GL_UNSIGNED_BYTE, image.bytes);
}

// The painter's texture with `part` written at (x, y), as a new whole picture.
std::shared_ptr<softpaint::ImageRgba> pasted(const softpaint::ImageRgba& into, std::size_t x, std::size_t y,
                                             const softpaint::ImageRgba& part) {
    auto out = std::make_shared<softpaint::ImageRgba>(into);
    // The part is clipped at the right and bottom edges: 4 columns put at x = 6 into a picture 8
    // wide write only columns 6 and 7.
    for (std::size_t row = 0; row < part.height && y + row < out->height; ++row)
        for (std::size_t col = 0; col < part.width && x + col < out->width; ++col)
            out->pixels[(y + row) * out->width + x + col] = part.pixels[row * part.width + col];
    return out;
}

// The returned handle is the only way to reach the texture again; it lives until free_texture is
// called with it.
void* create(Rgba image, softpaint::TextureOptions options) {
    if (!current) return nullptr;
    ++current->texture_changes;
    if (current->renderer == Renderer::glow) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(options.magnification));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(options.minification));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The texture has a single level, so sampling is told not to expect a mipmap chain.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl_whole(image);
        current->written_textures.push_back(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name)));
        return current->written_textures.back();
    }
    // Ids count up from 16 and are not reused, so the handle of a freed painter texture does not
    // come to name a later one.
    const auto id = reinterpret_cast<ImTextureID>(next_texture++);
    current->written_textures.push_back(id);
    softpaint::TexturesDelta delta;
    // No position in the delta means a whole picture; update_texture gives one to write a part.
    delta.set.push_back({imgui_frame::texture_id(id, FONT_TEXTURE), {painter_copy(image), options, std::nullopt}});
    current->textures.apply(std::move(delta));
    return id;
}

// same_size must be true only when the image has the texture's present size, as it selects writing
// in place over new storage. The painter takes a whole new picture either way.
void replace(void* texture, bool same_size, Rgba image) {
    if (!current || !texture) return;
    ++current->texture_changes;
    current->written_textures.push_back(texture);
    if (current->renderer == Renderer::glow) {
        glBindTexture(GL_TEXTURE_2D, gl_name(texture));
        // A new size needs new storage; the same size is written over in place.
        if (same_size) {
            gl_part(0, 0, image);
        } else {
            gl_whole(image);
        }
        return;
    }
    const auto key = imgui_frame::texture_id(texture, FONT_TEXTURE);
    // Looked up for its options: the delta sets them along with the picture, so the filters chosen
    // at creation have to be carried over. An id the store does not hold is left alone.
    const auto* existing = current->textures.texture(key);
    if (!existing) return;
    softpaint::TexturesDelta delta;
    delta.set.push_back({key, {painter_copy(image), existing->options, std::nullopt}});
    current->textures.apply(std::move(delta));
}

}  // namespace

void* create_texture(const softpaint::ImageRgba& premultiplied, softpaint::TextureOptions options) {
    return create(rgba_of(premultiplied), options);
}

// Expects width * height * 4 bytes of premultiplied RGBA, rows without gaps.
void* create_texture(const std::uint8_t* rgba, std::size_t width, std::size_t height, softpaint::TextureOptions options) {
    return create({rgba, width, height}, options);
}

void update_texture(void* texture, std::size_t x, std::size_t y, const softpaint::ImageRgba& premultiplied) {
    if (!current || !texture) return;
    ++current->texture_changes;
    current->written_textures.push_back(texture);
    if (current->renderer == Renderer::glow) {
        glBindTexture(GL_TEXTURE_2D, gl_name(texture));
        gl_part(x, y, rgba_of(premultiplied));
        return;
    }
    const auto key = imgui_frame::texture_id(texture, FONT_TEXTURE);
    const auto* existing = current->textures.texture(key);
    if (!existing) return;
    softpaint::TexturesDelta delta;
    // With whole frames asked for, the store receives a complete new picture with the part already
    // in it. Otherwise, or when the entry has no picture to paste into, only the part goes in,
    // with its position.
    if (current->whole_frames && existing->image)
        delta.set.push_back({key, {pasted(*existing->image, x, y, premultiplied), existing->options, std::nullopt}});
    else
        delta.set.push_back({key, {painter_copy(rgba_of(premultiplied)), existing->options, std::pair{x, y}}});
    current->textures.apply(std::move(delta));
}

void replace_texture(void* texture, bool same_size, const softpaint::ImageRgba& premultiplied) {
    replace(texture, same_size, rgba_of(premultiplied));
}

void replace_texture(void* texture, bool same_size, const std::uint8_t* rgba, std::size_t width, std::size_t height) {
    replace(texture, same_size, {rgba, width, height});
}

// OpenGL may give a deleted name to a later texture, so the handle must not be used after this
// call.
void free_texture(void* texture) {
    if (!current || !texture) return;
    ++current->texture_changes;
    current->written_textures.push_back(texture);
    if (current->renderer == Renderer::glow) {
        const auto name = gl_name(texture);
        glDeleteTextures(1, &name);
        return;
    }
    softpaint::TexturesDelta delta;
    delta.free.push_back(imgui_frame::texture_id(texture, FONT_TEXTURE));
    current->textures.apply(std::move(delta));
}

std::optional<std::size_t> max_texture_side() {
    // This check has to come before the static below, which is filled by the first call to reach
    // it and then kept: the query needs an OpenGL context.
    if (!current || current->renderer != Renderer::glow) return std::nullopt;
    // The same for the process's one context: asked once.
    static const std::size_t side = [] {
        GLint v = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
        // If the query writes nothing, v stays 0. A negative value would turn into a huge size in
        // the cast, hence the clamp.
        return static_cast<std::size_t>(std::max(v, 0));
    }();
    return side;
}
std::size_t live_textures() {
    if (!current) return 0;
    // The painter's count is the size of its store, which also receives the font atlas. The OpenGL
    // count below takes in whatever textures the context holds, not only those made here, and
    // misses names above 4096.
    if (current->renderer == Renderer::software) return current->textures.size();
    // OpenGL hands out small names: the ones in use among the first few thousand.
    std::size_t live = 0;
    for (GLuint name = 1; name <= 4096; ++name)
        if (glIsTexture(name)) ++live;
    return live;
}

}  // namespace zorva::ui::shell
