// "ui.render": the photo rendered on a task's thread of its own, so that frames go on while it
// renders; the reply is sent once the picture is described or written.
#include <algorithm>
#include <memory>

#include "control/input.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui::control {

namespace {

using nlohmann::json;

// What the task's thread made: the result, and its PNG when one is to be written.
struct Made {
    engine::RenderResult result;
    std::optional<std::vector<std::uint8_t>> png;
};

json answer(const Services& services, const Made& made, const json& path) {
    if (!made.result.rendered) return err(made.result.rendered.error().message);
    const raster::Rgba8Image& image = made.result.rendered->image;
    const auto width = static_cast<std::uint64_t>(image.width()), height = static_cast<std::uint64_t>(image.height());
    if (!made.png)
        return ok({{"width", width}, {"height", height}, {"histogram", zorva::json::parse_text(made.result.rendered->histogram.to_json())}});
    // An empty result is the encoder's failure: nothing is written.
    if (made.png->empty()) return err("could not encode the picture as PNG");
    if (!services.write_file) return err("no writer");
    if (auto written = services.write_file(path.get_ref<const std::string&>(), *made.png); !written)
        return err(written.error());
    return ok({{"path", path}, {"width", width}, {"height", height}});
}

}  // namespace

ControlOutcome render(ZorvaApp& app, ControlRequest& request) {
    const json& params = request.params;
    const json& given = param(params, "id");
    std::optional<catalog::model::PhotoId> photo;
    if (given.is_number_integer() && given.get<std::int64_t>() >= 0) {
        photo = catalog::model::PhotoId{given.get<std::uint64_t>()};
    } else {
        photo = app.session().active();
    }
    if (!photo) return Reply{err("no photo")};
    const json path = param(params, "path");
    if (path.is_string())
        if (auto refusal = picture_target_refusal(app, "ui.render", path.get_ref<const std::string&>()))
            return Reply{err(*refusal)};
    auto size = bounded(params, "size", 1600, 16384);
    if (!size) return Reply{err(size.error())};
    const std::uint64_t side = std::max<std::uint64_t>(*size, 1);
    // Refused here, before anything is loaded, when the picture would need more memory than a
    // render may use.
    auto sized = engine::PhotoSources{app.session()}.sized_render(*photo, side, side);
    if (!sized) return Reply{err(sized.error().message)};
    // Ends early when the program quits, as the bridge's renders do.
    sized->job.closing = app.bridge().closing();
    auto encoder = path.is_string() ? app.services().png_encoder : nullptr;
    // Shared with the task: when its thread cannot start, the reply is still ours to send.
    auto reply = std::make_shared<ReplySender>(std::move(request.reply));
    auto started = tasks::spawn(
        app, "ui.render", std::nullopt,
        [sized = std::make_shared<engine::SizedRender>(std::move(*sized)), encoder = std::move(encoder)] {
            const engine::memory::Permit permit = engine::memory::export_gate().acquire(sized->gate_bytes);
            Made made{std::move(sized->job).run(), std::nullopt};
            if (encoder && made.result.rendered) made.png = encoder(made.result.rendered->image);
            return made;
        },
        [reply, path](ZorvaApp& app, kit::Context&, Made made) {
            engine::PhotoSources{app.session()}.accept(made.result);
            reply->send(answer(app.services(), made, path));
        });
    if (!started) reply->send(err(started.error().message));
    return Deferred{};
}

}  // namespace zorva::ui::control
