#include <algorithm>
#include <cstdint>
#include <cstring>

// It asks the GL header for its extension prototypes: before anything includes that header.
#define GL_GLEXT_PROTOTYPES
#include "shell/window_state.h"

// Pixels written over part of an existing texture go through a pixel-unpack buffer: the
// picture is copied once into memory the driver owns and the texture is written from there,
// so the call returns without the driver keeping or converting the caller's pixels. Two
// buffers are used by turns, so that a write never waits for the driver to finish reading
// the one before. Where the context can, they stay mapped for its life: orphaning gave each
// write fresh memory, whose pages the copy into it then faulted in and cleared one by one (on
// llvmpipe a loupe picture's write and the drawing after it took about a millisecond more);
// a buffer is written again only once the texture write that read it has passed (never
// waited for: a write that finds it still read goes through an orphaned one). Nothing is ever
// read back.
namespace zorva::ui::shell {

namespace {

// The largest write a kept buffer takes (a 4K screen's loupe picture): a larger one would
// keep that much memory for the window's life.
constexpr std::size_t KEPT_MOST = std::size_t{48} << 20;
constexpr GLbitfield KEPT_MAPPED = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
// Kept buffers grow by whole steps, so that pictures a little larger each time (a window
// being widened) do not make a new buffer for every write.
constexpr std::size_t KEPT_STEP = std::size_t{1} << 20;

bool can_keep_mapped() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 4 || (major == 4 && minor >= 4)) return true;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, "GL_ARB_buffer_storage") == 0) return true;
    }
    return false;
}

void forget(UploadBuffers::Buffer& b) {
    if (b.read) glDeleteSync(b.read);
    if (b.name) glDeleteBuffers(1, &b.name);
    b = {};
}

// The buffer mapped with room for `bytes` (at most KEPT_MOST); none while the driver still
// reads what it held, or when it cannot be made (`failed`: the context cannot keep buffers
// mapped after all).
void* kept_buffer(UploadBuffers::Buffer& b, std::size_t bytes, bool& failed) {
    if (b.size < bytes) {
        forget(b);
        const std::size_t room = std::min((bytes + KEPT_STEP - 1) / KEPT_STEP * KEPT_STEP, KEPT_MOST);
        glGenBuffers(1, &b.name);
        if (b.name) {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, b.name);
            glBufferStorage(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(room), nullptr, KEPT_MAPPED);
            b.mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(room), KEPT_MAPPED);
        }
        if (!b.mapped) {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            forget(b);
            failed = true;
            return nullptr;
        }
        b.size = room;
        return b.mapped;
    }
    if (b.read) {
        const GLenum read = glClientWaitSync(b.read, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (read != GL_ALREADY_SIGNALED && read != GL_CONDITION_SATISFIED) return nullptr;
        glDeleteSync(b.read);
        b.read = nullptr;
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, b.name);
    return b.mapped;
}

// An orphaned buffer mapped for this write alone; none when it cannot be.
void* orphaned_buffer(UploadBuffers::Buffer& b, std::size_t bytes) {
    if (!b.name) glGenBuffers(1, &b.name);
    if (!b.name) return nullptr;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, b.name);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    return glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

}  // namespace

void UploadBuffers::release() {
    // Deleting a buffer unmaps it.
    for (Buffer& b : kept) forget(b);
    for (Buffer& b : orphaned) forget(b);
    next = 0;
    kept_mapped.reset();
}

void gl_write_part(UploadBuffers& buffers, std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                   const void* rgba) {
    if (width == 0 || height == 0 || !rgba) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const std::size_t bytes = width * height * 4;
    if (!buffers.kept_mapped) buffers.kept_mapped = can_keep_mapped();
    const std::size_t slot = buffers.next;
    buffers.next = (buffers.next + 1) % buffers.kept.size();
    void* mapped = nullptr;
    if (*buffers.kept_mapped && bytes <= KEPT_MOST) {
        bool failed = false;
        mapped = kept_buffer(buffers.kept[slot], bytes, failed);
        if (failed) buffers.kept_mapped = false;
    }
    const bool kept = mapped != nullptr;
    UploadBuffers::Buffer& b = (kept ? buffers.kept : buffers.orphaned)[slot];
    if (!kept) mapped = orphaned_buffer(b, bytes);
    const void* from = rgba;
    if (mapped) {
        std::memcpy(mapped, rgba, bytes);
        // A buffer whose contents were lost while mapped is written from the caller's pixels.
        if (kept || glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE) from = nullptr;
    }
    if (from) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, from);
    if (!from && kept) b.read = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void gl_write_whole(UploadBuffers& buffers, std::size_t width, std::size_t height, const void* rgba) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    gl_write_part(buffers, 0, 0, width, height, rgba);
}

}  // namespace zorva::ui::shell
