#pragma once
// The session's parts of the slideshow: layout, playback, overlays, titles and the chosen
// look, in their default state until the slideshow feature fills them in; a slideshow
// export run while one is under way.

namespace zorva::engine {

struct SlideSettings {};
struct PlaybackSettings {};

}  // namespace zorva::engine

namespace zorva::engine::slide_overlay {
struct OverlaySettings {};
}
namespace zorva::engine::slide_title {
struct TitleSettings {};
}
namespace zorva::engine::slide_template {
struct SlideLook {};
}
namespace zorva::engine::slideshow_export {
struct ExportRun {};
}
