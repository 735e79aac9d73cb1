// The engine's record codecs, each compiled here once (see zorva/json/record_codec.h): one
// line per record type.
#include "zorva/engine/activity.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/view/browse.h"
#include "zorva/engine/view/selection.h"
#include "zorva/json/record_codec.h"

template struct zorva::json::Codec<zorva::engine::TaskInfo>;
template struct zorva::json::Codec<zorva::engine::cmd::CommandInfo>;
template struct zorva::json::Codec<zorva::engine::view::Selection>;
template struct zorva::json::Codec<zorva::engine::view::Browse>;
