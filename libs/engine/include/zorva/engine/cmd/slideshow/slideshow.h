#pragma once
// The slideshow's commands: the four settings records kept with the library (playback,
// layout, overlays, titles) read and changed, the templates of slide looks, one slide or
// title screen previewed as a PNG, and the export of a slideshow started and followed.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/raster/image.h"
#include "zorva/slideshow/settings.h"

namespace zorva::engine::cmd::slideshow {

// The fifteen "slideshow." entries in their table order.
std::vector<CommandSpec> specs();

Outcome playback(Session& s, const nlohmann::json& params);
Outcome layout(Session& s, const nlohmann::json& params);
Outcome overlays(Session& s, const nlohmann::json& params);
Outcome titles(Session& s, const nlohmann::json& params);
Outcome preview(Session& s, const nlohmann::json& params);

// The template library (SlideTemplates): listed, applied (the replaced
// look kept as "previous"), saved, updated, renamed, deleted, imported and exported.
Outcome tpl_list(Session& s, const nlohmann::json& params);
Outcome tpl_apply(Session& s, const nlohmann::json& params);
Outcome tpl_save(Session& s, const nlohmann::json& params);
Outcome tpl_update(Session& s, const nlohmann::json& params);
Outcome tpl_rename(Session& s, const nlohmann::json& params);
Outcome tpl_delete(Session& s, const nlohmann::json& params);
Outcome tpl_import(Session& s, const nlohmann::json& params);
Outcome tpl_export(Session& s, const nlohmann::json& params);

// "slideshow.export": prepared here, then run on the thread "bn-slideshow-export" (or here,
// with "wait") with a cancellable activity row; one at a time.
Outcome export_(Session& s, const nlohmann::json& params);
// How the export's thread is started: std::thread, detached, unless a caller gives another.
// A std::system_error from it is the command's failure to start.
using StartThread = std::function<void(std::move_only_function<void()>)>;
Outcome export_with(Session& s, const nlohmann::json& params, const StartThread& start);
// "slideshow.exportStatus": the latest export's record, or {running: false}.
Outcome export_status(Session& s, const nlohmann::json& params);

struct PreviewSize {
    std::uint64_t width = 0, height = 0;
    friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};
// "width" and "height" (16 to 4096); one given, the other from the aspect; neither, 1280 wide.
std::expected<PreviewSize, base::ErrorCause> preview_size(::zorva::slideshow::settings::Aspect aspect,
                                                     const nlohmann::json& params);

// An 8-bit RGBA PNG without metadata; "PNG: …" on failure.
std::expected<std::vector<std::uint8_t>, EngineError> encode_png(const raster::Rgba8Image& image);
// With a path the bytes are written there (folders made, the file replaced whole) and the
// result gets "path"; else it gets "png", the bytes in Base64.
std::expected<void, EngineError> deliver(nlohmann::json& result, std::span<const std::uint8_t> png,
                                         const std::optional<std::string>& path);

}  // namespace zorva::engine::cmd::slideshow
