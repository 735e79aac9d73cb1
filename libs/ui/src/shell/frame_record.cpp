#include "zorva/ui/shell/frame_record.h"

#include <cstring>
#include <type_traits>

#include <imgui.h>

// A frame's record is its draw data copied flat: comparing a megabyte costs far less than
// rasterising two million pixels again, which is what a software OpenGL does for every frame.
namespace zorva::ui::shell {

namespace {

class Bytes {
public:
    explicit Bytes(std::vector<std::byte>& out) : out_(out) { out_.clear(); }

    template <typename... T>
    void add(const T&... values) {
        static_assert((std::is_trivially_copyable_v<T> && ...));
        (add_raw(&values, sizeof values), ...);
    }

    void add_raw(const void* bytes, std::size_t size) {
        if (size == 0) return;
        const std::size_t at = out_.size();
        out_.resize(at + size);
        std::memcpy(out_.data() + at, bytes, size);
    }

private:
    std::vector<std::byte>& out_;
};

// A vertex is its place, texture point and colour, with no padding: its bytes are copied whole.
static_assert(sizeof(ImDrawVert) == sizeof(ImVec2) * 2 + sizeof(ImU32));

// A command's fields one by one: its padding holds no defined bytes.
void add_command(Bytes& bytes, const ImDrawCmd& cmd) {
    bytes.add(cmd.ClipRect, cmd.TextureId, cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount, cmd.UserCallback,
              cmd.UserCallbackData);
}

}  // namespace

bool FrameRecord::changed(const ImDrawData& data, const Target& target) {
    Bytes bytes(next_);
    bytes.add(target.framebuffer_width, target.framebuffer_height, target.clear, target.textures, data.DisplayPos,
              data.DisplaySize, data.FramebufferScale, data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        bytes.add(list.Flags);
        bytes.add(list.VtxBuffer.Size);
        bytes.add_raw(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        bytes.add(list.IdxBuffer.Size);
        bytes.add_raw(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        bytes.add(list.CmdBuffer.Size);
        for (const ImDrawCmd& cmd : list.CmdBuffer) add_command(bytes, cmd);
    }
    const bool same = kept_ && next_ == last_;
    last_.swap(next_);
    kept_ = true;
    return !same;
}

}  // namespace zorva::ui::shell
