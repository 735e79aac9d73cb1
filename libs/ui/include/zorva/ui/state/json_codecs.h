#pragma once
// The UI state's record codecs are compiled once, in src/state/json_codecs.cpp (the window
// placement's in src/shell/json_codecs.cpp). A unit that includes the codecs' workings
// (zorva/json/record_codec.h) includes this too, so it calls these through their
// declarations instead of compiling them again.

#include "zorva/json/codec.h"
#include "zorva/pipeline/output_json.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/records.h"
#include "zorva/ui/state/settings.h"
#include "zorva/ui/shell/json_codecs.h"

namespace zorva::json {

extern template struct Codec<pipeline::output::Proof>;  // compiled in zorva_pipeline
extern template struct Codec<ui::state::LayoutImage>;
extern template struct Codec<ui::state::EditFile>;
extern template struct Codec<ui::state::AppSettings>;
extern template struct Codec<ui::docking::Workspace>;
extern template struct Codec<ui::state::UiState>;
extern template struct Codec<ui::merge::MergeDialog>;

}  // namespace zorva::json
