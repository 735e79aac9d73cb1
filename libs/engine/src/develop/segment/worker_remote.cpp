// Jobs sent to the segmentation server: one connection kept while jobs come, the picture sent
// only when the server does not hold the image of the job's key, and any failure of the
// connection closing it.

#include <utility>

#include <fmt/format.h>

#include "worker_state.h"
#include "zorva/pipeline/local/color_range.h"

namespace zorva::engine::segment::worker {

namespace {

namespace zs = zorva::segment;
namespace zr = zorva::segment::remote;
using develop::segmask::SegMask;

// A failure of the server or of the connection, as opposed to one of the photo.
struct Remote {
    std::string text;
};

using Logits = std::optional<std::vector<float>>;
using Asked = std::expected<Logits, std::variant<Remote, EngineError>>;

// A click becomes x, y and a weight of 1 for include or 0 for exclude: an include click at (12,
// 40) gives {12, 40, 1}.
std::vector<std::array<float, 3>> points_of(std::span<const zs::tracker::Click> clicks) {
    std::vector<std::array<float, 3>> points;
    for (const auto& c : clicks) points.push_back({c.x, c.y, c.include ? 1.0f : 0.0f});
    return points;
}

// Engine clicks go through model_clicks first, so both overloads hand over coordinates in the form
// the model takes.
std::vector<std::array<float, 3>> points_of(std::span<const Click> clicks) { return points_of(model_clicks(clicks)); }

// Builds one job's requests and keeps the client's note of the server's image in step with what
// was sent. It holds only references and reads state_.client unchecked, so the client must be
// connected before the first call and both state and job must outlive it.
class Server {
public:
    Server(State& state, Job& job) : state_(state), job_(job) {}

    // The request with the job's picture when `picture` is set (rendered now) or the server
    // lacks the job's image; remembered as the server's image unless temporary.
    Asked ask(zr::Operation operation, bool picture, bool temporary) {
        std::optional<Picture> sent;
        // A temporary request needs its own picture even when the keys match, since the remembered
        // image is not the one it asks about.
        if (picture || temporary || state_.client->image != job_.key) {
            auto rendered = render(job_);
            // A render failure goes back as an EngineError, not a Remote, so the caller keeps the
            // connection open.
            if (!rendered) return std::unexpected(rendered.error());
            sent = std::move(*rendered);
        }
        return send(std::move(operation), sent ? &*sent : nullptr, temporary);
    }

    // Sends one operation, with the picture's size and pixels when there is one; a null picture
    // leaves the pixel span empty and relies on the image the server already holds.
    Asked send(zr::Operation operation, const Picture* picture, bool temporary) {
        zr::Request request;
        request.operation = std::move(operation);
        request.temporary = temporary;
        std::span<const std::uint8_t> rgb;
        if (picture) {
            request.width = static_cast<std::uint32_t>(picture->width);
            request.height = static_cast<std::uint32_t>(picture->height);
            rgb = picture->rgb;
        }
        auto reply = state_.client->request(request, rgb);
        if (!reply) return std::unexpected(Remote{reply.error()});
        // The key is noted only after a successful reply. A temporary picture leaves it alone, so
        // the next ordinary job with the same key still goes out without a picture.
        if (!temporary && picture) state_.client->image = job_.key;
        return std::move(*reply);
    }

private:
    State& state_;
    Job& job_;
};

// Absent logits are a valid answer with no mask, not an error. With a region, the logits grid
// covers just that rectangle and the mask is built from its corners.
Result mask_of(const Logits& logits, const std::optional<geom::Rect>& region) {
    if (!logits) return std::optional<SegMask>();
    if (region) return SegMask::from_logits_in(GRID_SIDE, *logits, region->x0, region->y0, region->x1, region->y1);
    return SegMask::from_logits(GRID_SIDE, *logits);
}

// Finds the main subject in up to two requests: by text first, then by one include click when the
// text finds nothing.
Asked subject(Server& server, Job& job) {
    auto rendered = render(job);
    if (!rendered) return std::unexpected(rendered.error());
    auto found = server.send(zr::Text{std::string(SUBJECT_TEXT)}, &*rendered, false);
    // Stops on an error or on logits; only a successful reply without logits goes on to the click.
    if (!found || *found) return found;
    const auto hint = pipeline::local::subject_hint(rendered->rgb, rendered->width, rendered->height);
    const Point at = hint ? Point{(*hint)[0], (*hint)[1]} : FALLBACK_SUBJECT;
    // The chosen point is written to the job before the second request, so it is set even if that
    // request fails.
    job.point = at;
    // No picture goes along: the first request was not temporary, so the server holds this one,
    // and the render has already been taken out of the job.
    return server.send(zr::Clicks{{{static_cast<float>(at.x), static_cast<float>(at.y), 1.0f}}}, nullptr, false);
}

}  // namespace

// Connects if needed, turns the job's kind into a request and the reply into a mask. The client
// stays in `state` for the next job unless the connection or server fails.
Result run_remote(State& state, const Context& context, Job& job, const std::string& address) {
    Analyzing waiting(context.shared);

    // Dropping the client also drops its remembered image key, so the next job connects afresh
    // instead of trusting what the old connection held.
    const auto fail = [&](const std::string& text) -> Result {
        state.client.reset();
        return std::unexpected(
            failed(fmt::format("Remote SAM 3 failed: {}. Check the worker and SSH tunnel, then retry.", text)));
    };
    if (!state.client) {
        auto client = zr::Client::connect(address);
        if (!client) return fail(client.error());
        state.client.emplace(std::move(*client));
    }

    Server server(state, job);
    // Set only by the last branch, a detail pass; it outlives the visit because mask_of needs it
    // to place the result.
    std::optional<geom::Rect> region;
    Asked asked = std::visit(
        [&](auto& kind) -> Asked {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, Kind::Prepare>) {
                return server.ask(zr::Prepare{}, false, false);
            } else if constexpr (std::is_same_v<K, Kind::Clicks>) {
                return server.ask(zr::Clicks{points_of(kind.clicks)}, false, false);
            } else if constexpr (std::is_same_v<K, Kind::Text>) {
                return server.ask(zr::Text{kind.text}, false, false);
            } else if constexpr (std::is_same_v<K, Kind::Subject>) {
                return subject(server, job);
            } else {
                region = region_of(job);
                // An empty crop has nothing to segment: the job ends with no mask and no request,
                // and the connection is left as it is.
                if (!region || !has_area(*region)) return Logits();
                if (const auto* text = std::get_if<std::string>(&kind.prompt))
                    return server.ask(zr::Text{*text}, true, true);
                // The clicks are moved into the crop's coordinates because the picture sent is the
                // crop; with no include click left there is nothing to ask.
                auto clicks = clicks_in(std::get<std::vector<Click>>(kind.prompt), *region);
                if (!clicks) return Logits();
                return server.ask(zr::Clicks{points_of(*clicks)}, true, true);
            }
        },
        job.kind.value);
    if (!asked) {
        // Only a Remote error closes the connection; an error of the photo is returned unchanged.
        if (const auto* remote = std::get_if<Remote>(&asked.error())) return fail(remote->text);
        return std::unexpected(std::get<EngineError>(asked.error()));
    }
    return mask_of(*asked, region);
}

}  // namespace zorva::engine::segment::worker
