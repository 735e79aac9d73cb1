#include <cstdint>
#include <cstring>

// It asks the GL header for its extension prototypes: before anything includes that header.
#define GL_GLEXT_PROTOTYPES
#include "shell/window_state.h"

// Pixels written over part of an existing texture go through a pixel-unpack buffer: the
// picture is copied once into memory the driver owns and the texture is written from there,
// so the call returns without the driver keeping or converting the caller's pixels. Two
// buffers are used by turns, each orphaned before it is written, so that a write never waits
// for the driver to finish reading the one before. Nothing is ever read back.
namespace zorva::ui::shell {

void UploadBuffers::release() {
    for (GLuint& name : names)
        if (name) glDeleteBuffers(1, &name);
    names = {};
    next = 0;
}

void gl_write_part(UploadBuffers& buffers, std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                   const void* rgba) {
    if (width == 0 || height == 0 || !rgba) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const auto bytes = static_cast<GLsizeiptr>(width * height * 4);
    GLuint& name = buffers.names[buffers.next];
    buffers.next = (buffers.next + 1) % buffers.names.size();
    if (!name) glGenBuffers(1, &name);
    void* mapped = nullptr;
    if (name) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    }
    const void* from = rgba;
    if (mapped) {
        std::memcpy(mapped, rgba, static_cast<std::size_t>(bytes));
        // A buffer whose contents were lost while mapped is written from the caller's pixels.
        if (glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE) from = nullptr;
    }
    if (from) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, from);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void gl_write_whole(UploadBuffers& buffers, std::size_t width, std::size_t height, const void* rgba) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    gl_write_part(buffers, 0, 0, width, height, rgba);
}

}  // namespace zorva::ui::shell
