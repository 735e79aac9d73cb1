#pragma once
// The session's parts of the slideshow: the chosen look and the template list it keeps (the
// layout, overlays, titles, playback and templates are zorva_slideshow's records); the record
// of the latest slideshow export.

#include "zorva/engine/slideshow/item.h"
#include "zorva/slideshow/settings.h"
#include "zorva/slideshow/template.h"

namespace zorva::engine {

// The slide layout library's record, named from here past `engine::slideshow` (playback).
using SlideSettings = ::zorva::slideshow::settings::SlideSettings;

}  // namespace zorva::engine

namespace zorva::engine::slideshow_export {
class ExportRun;  // slideshow_export/run.h
}
