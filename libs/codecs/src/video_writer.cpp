/*
 * Chooses the MP4 or WebM writer once, at creation, and forwards later calls to it through
 * std::visit, so callers need not know the container.
 */
#include "zorva/codecs/video/writer.h"

namespace zorva::codecs::video {

std::expected<VideoWriter, Error> VideoWriter::create(std::unique_ptr<Output> out, Container container, std::uint32_t width,
                                                      std::uint32_t height, std::uint32_t fps) {
    if (container == Container::Mp4) {
        auto w = Mp4Writer::create(std::move(out), width, height, fps);
        if (!w) return std::unexpected(w.error());
        return VideoWriter(std::move(*w));
    }
    // Anything other than Mp4 ends up here, so a new Container value needs its own branch above.
    auto w = WebmWriter::create(std::move(out), width, height, fps);
    if (!w) return std::unexpected(w.error());
    return VideoWriter(std::move(*w));
}

void VideoWriter::set_config(std::span<const std::uint8_t> record) {
    std::visit([&](auto& w) { w.set_config(record); }, writer_);
}

std::expected<void, Error> VideoWriter::add(const Sample& sample) {
    return std::visit([&](auto& w) { return w.add(sample); }, writer_);
}

std::expected<std::unique_ptr<Output>, Error> VideoWriter::finish() && {
    // Inside the visitor w is an lvalue, and the move is needed to reach the rvalue-only finish().
    return std::visit([](auto& w) { return std::move(w).finish(); }, writer_);
}

}  // namespace zorva::codecs::video
