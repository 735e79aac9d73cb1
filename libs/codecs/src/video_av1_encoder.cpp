// AV1 video through rav1e's C API: 8-bit 4:2:0 BT.709 limited range, no frame reordering, one
// constant quantiser, a key frame at least every 120 pictures.
#include "zorva/codecs/video/av1_encoder.h"

#include <algorithm>
#include <string>

#include "rav1e_handles.h"
#include "zorva/base/processors.h"
#include "zorva/codecs/avif_planes.h"
#include "zorva/codecs/video/boxes.h"
#include "zorva/codecs/video/obu.h"
#include "zorva/codecs/video/yuv.h"

namespace zorva::codecs::video {

namespace {

template <class T>
using Owned = codecs::detail::Rav1ePtr<T>;

Error av1_status(RaEncoderStatus status) { return bad(std::string("AV1: ") + rav1e_status_to_str(status)); }

int tile_count() {
    // One tile per usable processor within 2 to 16: a single processor still asks for 2, and 64
    // ask for 16.
    return static_cast<int>(std::clamp(base::usable_processors(), 2u, 16u));
}

// The record's four leading bytes as rav1e describes its own stream, so that they always agree
// with the sequence header it wrote; the fixed ones when it gives none.
std::vector<std::uint8_t> record_for(RaContext* context, std::span<const std::uint8_t> sequence_header) {
    // av1_config starts with four bytes of its own and then the header OBU, so the copy below
    // replaces just those four and cannot run past the record.
    std::vector<std::uint8_t> record = av1_config(sequence_header);
    const Owned<RaData> own(rav1e_container_sequence_header(context));
    if (own && own->len >= 4) std::copy_n(own->data, 4, record.begin());
    return record;
}

}  // namespace

struct Av1Encoder::State {
    Owned<RaContext> context;
    std::uint32_t width = 0, height = 0;
    // Indexed by rav1e's input frame number, so exactly one entry must be added for each picture
    // sent, in the same order.
    std::vector<std::uint64_t> frames;  // per pushed picture
    std::optional<std::vector<std::uint8_t>> sequence_header;
    // Built together with sequence_header, from the first packet that carries one.
    std::optional<std::vector<std::uint8_t>> record;
    // Set once rav1e has accepted the end-of-stream signal.
    bool flushing = false;
};

Av1Encoder::Av1Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defaulted here because State is a complete type only in this
// file. A moved-from encoder holds a null state_, so it may only be assigned to or destroyed.
Av1Encoder::Av1Encoder(Av1Encoder&&) noexcept = default;
Av1Encoder& Av1Encoder::operator=(Av1Encoder&&) noexcept = default;
Av1Encoder::~Av1Encoder() = default;

std::uint32_t Av1Encoder::width() const noexcept { return state_->width; }
std::uint32_t Av1Encoder::height() const noexcept { return state_->height; }

std::expected<Av1Encoder, Error> Av1Encoder::create(const Av1Settings& s) {
    // Clearing the low bit makes both sides even, as 4:2:0 chroma planes are half as wide and
    // high: 641 becomes 640.
    const std::uint32_t width = s.width & ~1u, height = s.height & ~1u;
    // The lower bound tests the size as given and the upper one the rounded size, so 8193 is
    // accepted as 8192.
    if (s.width < 16 || s.height < 16 || width > 8192 || height > 8192 || s.fps < 1 || s.fps > 240) {
        return std::unexpected(bad("unsupported video size or frame rate"));
    }
    const Owned<RaConfig> cfg(rav1e_config_default());
    if (!cfg) return std::unexpected(bad("AV1: cannot create the encoder configuration"));
    // The one value serves as both quantizer and min_quantizer, so rate control has no room to go
    // below it.
    const int quantiser = encode::av1_quantiser(s.quality);
    // rav1e 0.5.1 has no "level" key; it writes level 31 (unconstrained) of itself.
    const std::pair<const char*, int> ints[] = {{"width", static_cast<int>(width)},
                                                {"height", static_cast<int>(height)},
                                                {"speed", encode::av1_speed(s.speed)},
                                                {"quantizer", quantiser},
                                                {"min_quantizer", quantiser},
                                                {"min_key_frame_interval", 1},
                                                {"key_frame_interval", 120},
                                                {"tiles", tile_count()}};
    // Stops at the first key that rav1e refuses and names it with its value in the error.
    for (const auto& [key, value] : ints) {
        if (rav1e_config_parse_int(cfg.get(), key, value) != 0) {
            return std::unexpected(bad(std::string("AV1: invalid setting ") + key + " = " + std::to_string(value)));
        }
    }
    // This is what turns frame reordering off. Packets then come out in display order, which
    // matters because drain gives each sample a duration but no display time.
    if (rav1e_config_parse(cfg.get(), "low_latency", "true") != 0) {
        return std::unexpected(bad("AV1: invalid setting low_latency = true"));
    }
    // One time unit is one frame: 1/30 s at 30 fps.
    rav1e_config_set_time_base(cfg.get(), RaRational{1, s.fps});
    if (rav1e_config_set_pixel_format(cfg.get(), 8, RA_CHROMA_SAMPLING_CS420, RA_CHROMA_SAMPLE_POSITION_UNKNOWN,
                                      RA_PIXEL_RANGE_LIMITED) != 0) {
        return std::unexpected(bad("AV1: invalid pixel format"));
    }
    if (rav1e_config_set_color_description(cfg.get(), RA_MATRIX_COEFFICIENTS_BT709, RA_COLOR_PRIMARIES_BT709,
                                           RA_TRANSFER_CHARACTERISTICS_BT709) != 0) {
        return std::unexpected(bad("AV1: invalid colour description"));
    }
    auto state = std::make_unique<State>();
    // Settings that were each accepted can still be refused as a combination here, which shows as
    // a null context.
    state->context.reset(rav1e_context_new(cfg.get()));
    if (!state->context) return std::unexpected(bad("AV1: invalid encoder configuration"));
    state->width = width;
    state->height = height;
    return Av1Encoder(std::move(state));
}

// Converts, sends and drains in one call. The samples returned may belong to earlier pictures, or
// there may be none, since rav1e can hold pictures back before it emits packets.
std::expected<std::vector<Sample>, Error> Av1Encoder::push(std::span<const std::uint32_t> pixels, std::uint64_t frames,
                                                           bool force_key) {
    auto planes = yuv420(pixels, state_->width, state_->height);
    if (!planes) return std::unexpected(planes.error());
    const Owned<RaFrame> frame(rav1e_frame_new(state_->context.get()));
    if (!frame) return std::unexpected(bad("AV1: cannot create a frame"));
    const std::uint32_t w = state_->width;
    rav1e_frame_fill_plane(frame.get(), 0, planes->y.data(), planes->y.size(), w, 1);
    // The chroma rows are w / 2 bytes apart, which is exact because create made the width even;
    // the final 1 is the bytes per sample.
    rav1e_frame_fill_plane(frame.get(), 1, planes->u.data(), planes->u.size(), w / 2, 1);
    rav1e_frame_fill_plane(frame.get(), 2, planes->v.data(), planes->v.size(), w / 2, 1);
    if (force_key && rav1e_frame_set_type(frame.get(), RA_FRAME_TYPE_OVERRIDE_KEY) != 0) {
        return std::unexpected(bad("AV1: cannot force a key frame"));
    }
    // rav1e takes its own reference to the frame, so the local handle can be released on return.
    if (const RaEncoderStatus st = rav1e_send_frame(state_->context.get(), frame.get()); st != RA_ENCODER_STATUS_SUCCESS) {
        return std::unexpected(av1_status(st));
    }
    // Recorded only after a successful send, so that the indexes stay in step with rav1e's frame
    // numbers. Zero becomes 1, because Mp4Writer::add refuses a sample without duration.
    state_->frames.push_back(std::max<std::uint64_t>(1, frames));
    return drain();
}

std::expected<std::vector<Sample>, Error> Av1Encoder::finish() {
    // A null frame tells rav1e that no more pictures follow. The flag is set only when that
    // succeeds, so a repeated finish just drains, while one that failed sends the signal again.
    if (!state_->flushing) {
        if (const RaEncoderStatus st = rav1e_send_frame(state_->context.get(), nullptr); st != RA_ENCODER_STATUS_SUCCESS) {
            return std::unexpected(av1_status(st));
        }
        state_->flushing = true;
    }
    return drain();
}

std::expected<std::vector<Sample>, Error> Av1Encoder::drain() {
    std::vector<Sample> out;
    for (;;) {
        RaPacket* raw = nullptr;
        const RaEncoderStatus st = rav1e_receive_packet(state_->context.get(), &raw);
        // Ownership is taken before the status is examined, so every way out of this iteration
        // frees the packet.
        const Owned<RaPacket> packet(raw);
        // The normal ends: more input is wanted after a push, or everything has been delivered
        // after the flush.
        if (st == RA_ENCODER_STATUS_NEED_MORE_DATA || st == RA_ENCODER_STATUS_LIMIT_REACHED) return out;
        // A picture was encoded but no packet is ready yet, so rav1e is simply asked again.
        if (st == RA_ENCODER_STATUS_ENCODED) continue;
        if (st != RA_ENCODER_STATUS_SUCCESS) return std::unexpected(av1_status(st));
        if (!packet) continue;
        auto data = to_sample_data(std::span<const std::uint8_t>(packet->data, packet->len));
        if (!data) return std::unexpected(data.error());
        // Later sequence headers stay in their samples but do not change the record.
        if (data->sequence_header && !state_->sequence_header) {
            state_->sequence_header = std::move(data->sequence_header);
            state_->record = record_for(state_->context.get(), *state_->sequence_header);
        }
        const std::uint64_t n = packet->input_frameno;
        // A frame number without a recorded duration counts as one frame.
        out.push_back({std::move(data->sample), n < state_->frames.size() ? state_->frames[n] : 1,
                       packet->frame_type == RA_FRAME_TYPE_KEY});
    }
}

// Empty until drain has met a sequence header, so ask for it after samples have come out.
std::optional<std::vector<std::uint8_t>> Av1Encoder::config_record() const { return state_->record; }

}  // namespace zorva::codecs::video
