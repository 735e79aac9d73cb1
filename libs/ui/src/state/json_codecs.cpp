// The codecs of the UI state's records, each compiled here once (see
// zorva/json/record_codec.h): one line per record type.
#include "zorva/ui/state/json_codecs.h"
#include "zorva/json/record_codec.h"
#include "zorva/ui/docking/json.h"

namespace zorva::json {

template struct Codec<ui::state::LayoutImage>;
template struct Codec<ui::state::EditFile>;
template struct Codec<ui::state::AppSettings>;
template struct Codec<ui::docking::Workspace>;
template struct Codec<ui::state::UiState>;
template struct Codec<ui::merge::MergeDialog>;

}  // namespace zorva::json
