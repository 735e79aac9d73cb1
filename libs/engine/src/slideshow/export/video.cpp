// A prepared slideshow export run to an AV1 video: each slide held as one long key frame,
// each fade rendered frame by frame, into an MP4 or WebM part file.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "zorva/codecs/video/av1_encoder.h"
#include "zorva/codecs/video/writer.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/slideshow/export/run.h"
#include "walk.h"

namespace zorva::engine::slideshow_export {

namespace {

namespace video = codecs::video;

std::unexpected<base::ErrorCause> video_failed(base::ErrorCause cause) { return std::unexpected(std::move(cause)); }

// The part file's descriptor behind an 8 KiB buffer; seeks flush first.
class PartOutput final : public video::Output {
public:
    static constexpr std::size_t BUFFER_BYTES = 8192;

    explicit PartOutput(print::pdf::File file) : file_(std::move(file)) { buffer_.reserve(BUFFER_BYTES); }

    std::expected<void, codecs::Error> write(std::span<const std::uint8_t> bytes) override {
        // Bytes that would overflow the buffer push out what is waiting first, which keeps the
        // file in order: with 8000 bytes held, a write of 300 flushes the 8000 and then buffers
        // the 300.
        if (buffer_.size() + bytes.size() > BUFFER_BYTES)
            if (auto drained = flush(); !drained) return drained;
        // A block this large skips the buffer, which is empty by now: the check above has flushed
        // anything it held.
        if (bytes.size() >= BUFFER_BYTES) {
            if (auto e = put(bytes)) return std::unexpected(error(*e));
        } else {
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        }
        // Counts bytes accepted, buffered ones included, so it can run ahead of the descriptor's
        // own offset.
        position_ += bytes.size();
        return {};
    }
    std::expected<void, codecs::Error> seek(std::uint64_t position) override {
        // Buffered bytes belong at the old offset and must be written before the descriptor moves.
        if (auto drained = flush(); !drained) return drained;
        if (::lseek(file_.fd(), static_cast<off_t>(position), SEEK_SET) < 0) return std::unexpected(error(errno));
        position_ = position;
        return {};
    }
    std::uint64_t position() const override { return position_; }
    std::expected<void, codecs::Error> flush() override {
        auto e = put(buffer_);
        buffer_.clear();
        if (e) return std::unexpected(error(*e));
        return {};
    }
    // The buffer written out: the system's error number on failure.
    std::optional<int> drain() {
        // Gives the bare error number, which the caller turns into its own message, where flush
        // wraps it in a codec error.
        auto e = put(buffer_);
        buffer_.clear();
        return e;
    }
    print::pdf::File& file() { return file_; }

private:
    static codecs::Error error(int err) {
        return codecs::Error::encode(fmt::format("video: {}", std::strerror(err)), base::kind_of_errno(err));
    }
    std::optional<int> put(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(file_.fd(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            // A write that takes nothing counts as an I/O error, since retrying it could loop
            // forever. A short write carries on with the rest.
            if (n <= 0) return n < 0 ? errno : EIO;
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

    print::pdf::File file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t position_ = 0;
};

std::span<const std::uint32_t> video_words(const raster::Rgba8Image& image) {
    // The cast below reads pixels as 32-bit words, so the sizes must match. The span borrows the
    // image's memory and must not outlive it.
    static_assert(sizeof(raster::Rgba8) == sizeof(std::uint32_t));
    return {reinterpret_cast<const std::uint32_t*>(image.pixels().data()), image.pixels().size()};
}

struct VideoCounts {
    std::uint64_t frames = 0, samples = 0, keys = 0;
};

}  // namespace

// Encoder samples pass through hand_over into the writer, which writes to the part file through
// PartOutput. The part is committed only once the data is drained, synced and closed, so an
// earlier return leaves it uncommitted.
RunOutcome Prepared::run_video(const Progress& progress, const std::atomic<bool>& cancel) && {
    const ExportSettings& settings = request.settings;
    auto encoder = video::Av1Encoder::create({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                              settings.fps, settings.quality, settings.speed});
    if (!encoder) return video_failed(base::ErrorCause::of(encoder.error()));
    auto created = PartFile::create(request.path);
    if (!created) return video_failed(std::move(created.error()));
    PartFile part = std::move(created->first);
    auto output = std::make_unique<PartOutput>(std::move(created->second));
    // Ownership moves to the writer below; this pointer still reaches the buffer and descriptor
    // for the drain, sync and close at the end.
    PartOutput* out = output.get();
    const auto container = video::parse_container(settings.container).value_or(video::Container::Mp4);
    auto writer = video::VideoWriter::create(std::move(output), container, static_cast<std::uint32_t>(width),
                                             static_cast<std::uint32_t>(height), settings.fps);
    if (!writer) return video_failed(base::ErrorCause::of(writer.error()));

    VideoCounts counts;
    const auto hand_over = [&](std::expected<std::vector<video::Sample>, codecs::Error> samples)
        -> std::optional<base::ErrorCause> {
        if (!samples) return base::ErrorCause::of(samples.error());
        for (const video::Sample& sample : *samples) {
            // Asked for before every sample, as the encoder may have no record to give yet; when
            // it has one, the writer gets it ahead of the sample.
            if (auto record = encoder->config_record()) writer->set_config(*record);
            ++counts.samples;
            if (sample.key) ++counts.keys;
            // One sample can last many frames, so frames and samples are counted apart.
            counts.frames += sample.frames;
            if (auto added = writer->add(sample); !added) return base::ErrorCause::of(added.error());
        }
        return std::nullopt;
    };

    SlideWalk walk{warnings};
    const std::uint64_t total_frames = total();
    std::uint64_t shown = 0, c = 0;
    double start = 0;
    std::optional<raster::Rgba8Image> previous;
    for (Slide& planned : slides) {
        auto next = walk.next(planned, c, total_frames, progress, cancel, width, height);
        if (!next) return video_failed(std::move(next.error()));
        // A skipped slide leaves the start time, the frame count and the previous picture alone,
        // so the next slide fades from the last one shown.
        if (!*next) continue;
        const double duration = (*next)->duration, fade = (*next)->fade;
        const std::string& detail = (*next)->detail;
        raster::Rgba8Image* image = &(*next)->image;
        const std::uint64_t frames = frames_of(start, duration, settings.fps);
        // The fade is taken out of the slide's own frames and can't exceed them. At 30 fps a 3
        // second slide with a 0.5 second fade has 15 blended frames and 75 held ones. The first
        // slide shown has nothing to fade from.
        const std::uint64_t fading =
            previous ? std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(
                                                           std::max(std::round(fade * settings.fps), 0.0)))
                     : 0;
        for (std::uint64_t i = 1; i <= fading; ++i) {
            if (cancel.load()) return run_cancelled();
            // Dividing by one more than the fade's length leaves out both pure pictures: three
            // frames give 0.25, 0.5 and 0.75.
            const float t = static_cast<float>(i) / static_cast<float>(fading + 1);
            const raster::Rgba8Image frame = blend(*previous, *image, t, fade_color);
            if (auto e = hand_over(encoder->push(video_words(frame), 1, false))) return video_failed(std::move(*e));
            ++c;
            progress(c, total_frames, detail);
        }
        // A fade as long as the slide leaves no frames to hold, so nothing more is pushed.
        if (fading < frames) {
            if (auto e = hand_over(encoder->push(video_words(*image), frames - fading, true)))
                return video_failed(std::move(*e));
            c += frames - fading;
        }
        // Moved only after the last push, since the encoder calls above read this image's pixels.
        previous = std::move(*image);
        start += duration;
        ++shown;
    }
    previous.reset();
    if (cancel.load()) return run_cancelled();
    if (shown == 0) return run_empty();
    progress(c, total_frames, "AV1");
    // The encoder hands over its remaining samples here, which must reach the writer before it
    // finishes the container.
    if (auto e = hand_over(encoder->finish())) return video_failed(std::move(*e));
    auto finished = std::move(*writer).finish();
    if (!finished) return video_failed(base::ErrorCause::of(finished.error()));
    // The writer's last bytes may still sit in the buffer, so they are drained before the sync and
    // the size check.
    if (auto e = out->drain()) return run_system("video", *e);
    const int fd = out->file().fd();
    if (::fdatasync(fd) != 0) return run_system("video", errno);
    struct stat st {};
    // A failed size query only makes the reported byte count zero; the export goes on.
    const std::uint64_t bytes = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Closed by hand so that an error from close stops the run before the commit.
    if (::close(out->file().release()) != 0) return run_system("video", errno);
    finished->reset();
    // The last look at the flag: a cancel raised after this no longer stops the commit.
    if (cancel.load()) return run_cancelled();
    if (auto done = std::move(part).commit(*guard); !done) return video_failed(std::move(done.error()));
    progress(total_frames, total_frames, "");

    nlohmann::json result = summary(shown, walk.skipped, walk.warnings);
    result["container"] = container == video::Container::WebM ? "webm" : "mp4";
    result["codec"] = "av1";
    result["fps"] = settings.fps;
    result["frames"] = counts.frames;
    result["samples"] = counts.samples;
    result["keyFrames"] = counts.keys;
    // Taken from the frames encoded rather than the planned durations: 90 frames at 30 fps are 3
    // seconds.
    result["seconds"] = static_cast<double>(counts.frames) / settings.fps;
    result["bytes"] = bytes;
    result["audio"] = false;
    return result;
}

}  // namespace zorva::engine::slideshow_export
