// The engine's record codecs, each compiled here once (see zorva/json/record_codec.h): one
// line per record type.
#include "zorva/engine/session/activity.h"
#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/engine/cmd/library/filters.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/engine/cmd/library/label_sets.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/export/json_codecs.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/warning.h"
#include "zorva/engine/view/browse.h"
#include "zorva/engine/view/selection.h"
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/migrate/lightroom_index.h"
#include "zorva/engine/library/view_file.h"
#include "zorva/slideshow/overlay/json_codecs.h"
#include "zorva/engine/session/memory_report.h"
#include "zorva/engine/segment/download.h"
#include "zorva/json/record_codec.h"
#include "zorva/slideshow/json_codecs.h"

// An explicit instantiation definition compiles the codec's non-template members for this type,
// used or not, so a record its codec can't handle fails to build here even before anyone uses it.
// The type must be complete at this point, which is why its header has to be included above. The
// record is the plain snapshot Entry::info() fills, so the codec sees copied values and not the
// entry's atomics or mutex.
template struct zorva::json::Codec<zorva::engine::TaskInfo>;
template struct zorva::json::Codec<zorva::engine::cmd::CommandInfo>;
template struct zorva::json::Codec<zorva::engine::cmd::curves::CurvePreset>;
template struct zorva::json::Codec<zorva::engine::cmd::manage::LabelSet>;
template struct zorva::json::Codec<zorva::engine::cmd::lut_profiles::LutProfile>;
template struct zorva::json::Codec<zorva::engine::cmd::mask_effects::BrushSettings>;
template struct zorva::json::Codec<zorva::engine::cmd::mask_effects::MaskEffect>;
template struct zorva::json::Codec<zorva::engine::cmd::keywords::KeywordSet>;
template struct zorva::json::Codec<zorva::engine::cmd::metadata::MetadataPreset>;
template struct zorva::json::Codec<zorva::engine::cmd::filters::FilterPreset>;
// The order of these lines carries no meaning: if an earlier codec already made this one
// implicitly, the explicit instantiation is still allowed.
template struct zorva::json::Codec<zorva::engine::view::Selection>;
template struct zorva::json::Codec<zorva::engine::view::Browse>;
template struct zorva::json::Codec<zorva::engine::XmpPrefs>;
template struct zorva::json::Codec<zorva::engine::ImportWarning>;
template struct zorva::json::Codec<zorva::engine::import::CameraDefault>;
template struct zorva::json::Codec<zorva::engine::segment::DownloadStatus>;
template struct zorva::json::Codec<zorva::engine::import::ImportDefaults>;
template struct zorva::json::Codec<zorva::engine::library::PrefsFile>;
template struct zorva::json::Codec<zorva::engine::library::PresetsFile>;
// This is memory::Usage; SourceCache::Usage is another type and has no line here.
template struct zorva::json::Codec<zorva::engine::memory::Usage>;
template struct zorva::json::Codec<zorva::engine::memory::GpuUsage>;
template struct zorva::json::Codec<zorva::engine::memory::MemoryReport>;
template struct zorva::json::Codec<zorva::engine::library::ViewFile>;
// A type may be explicitly instantiated only once in the whole program, so a new record gets one
// line here and none in another source file. If a type has its own full specialization of Codec
// declared earlier, such a line has no effect.
template struct zorva::json::Codec<zorva::engine::lightroom_catalog::ImportIndex>;
