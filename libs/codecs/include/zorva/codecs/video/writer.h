// One AV1 video track written front to back into an MP4 or WebM file; the index is written
// and the open sizes patched at `finish`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zorva/codecs/error.h"
#include "zorva/codecs/video/output.h"
#include "zorva/codecs/video/sample.h"

namespace zorva::codecs::video {

class Mp4Writer {
public:
    static std::expected<Mp4Writer, Error> create(std::unique_ptr<Output> out, std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t fps);
    void set_config(std::span<const std::uint8_t> record) { config_.emplace(record.begin(), record.end()); }
    std::expected<void, Error> add(const Sample& sample);
    std::expected<std::unique_ptr<Output>, Error> finish() &&;

private:
    Mp4Writer() = default;
    std::expected<std::vector<std::uint8_t>, Error> moov(std::uint64_t total_frames) const;

    std::unique_ptr<Output> out_;
    std::uint64_t mdat_at_ = 0;
    std::vector<std::uint32_t> sizes_;
    std::vector<std::uint64_t> durations_;
    std::vector<std::uint32_t> keys_;  // 1-based sample numbers
    std::uint64_t data_bytes_ = 0;
    std::optional<std::vector<std::uint8_t>> config_;
    std::uint16_t width_ = 0, height_ = 0;
    std::uint32_t fps_ = 0;
};

class WebmWriter {
public:
    static std::expected<WebmWriter, Error> create(std::unique_ptr<Output> out, std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t fps);
    void set_config(std::span<const std::uint8_t> record) { config_.emplace(record.begin(), record.end()); }
    std::expected<void, Error> add(const Sample& sample);
    std::expected<std::unique_ptr<Output>, Error> finish() &&;

private:
    struct Pending {
        std::vector<std::uint8_t> data;
        std::uint64_t frames = 1;
        bool key = false;
        std::uint64_t start_frame = 0;
    };
    struct Cue {
        std::uint64_t time_ms, position;
    };
    WebmWriter() = default;
    std::expected<void, Error> write_tracks();
    std::expected<void, Error> place(const Pending& sample, bool last);
    std::expected<void, Error> flush_cluster();
    std::uint64_t ms(std::uint64_t frame) const;

    std::unique_ptr<Output> out_;
    std::optional<std::uint64_t> tracks_at_;  // relative to the segment's data
    std::uint64_t segment_size_at_ = 0, segment_data_ = 0, duration_at_ = 0, info_at_ = 0;
    std::optional<std::vector<std::uint8_t>> cluster_;  // its blocks
    std::uint64_t cluster_time_ = 0, last_block_time_ = 0;
    std::vector<Cue> cues_;
    std::optional<Pending> pending_;
    std::uint64_t total_frames_ = 0;
    std::optional<std::vector<std::uint8_t>> config_;
    std::uint32_t width_ = 0, height_ = 0, fps_ = 0;
};

class VideoWriter {
public:
    static std::expected<VideoWriter, Error> create(std::unique_ptr<Output> out, Container container, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t fps);
    // Replaces the AV1 configuration record stored before.
    void set_config(std::span<const std::uint8_t> record);
    // One sample, in decoding order; the first must be a key frame.
    std::expected<void, Error> add(const Sample& sample);
    // Completes the file; the output is positioned at its end and flushed.
    std::expected<std::unique_ptr<Output>, Error> finish() &&;

private:
    explicit VideoWriter(std::variant<Mp4Writer, WebmWriter> writer) : writer_(std::move(writer)) {}
    std::variant<Mp4Writer, WebmWriter> writer_;
};

}  // namespace zorva::codecs::video
