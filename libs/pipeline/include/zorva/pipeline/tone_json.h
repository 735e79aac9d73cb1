// The JSON form of a camera tone curve: {"knots": 32 pairs [x, y], "chroma": 8 numbers}.
// "chroma" may be absent or null (all 1). Curves that break the rules of CameraTone::make
// are refused with "invalid camera tone curve", chroma tables with "invalid camera chroma
// curve"; the writer always emits both keys, "knots" first.
#pragma once

#include "zorva/json/codec.h"
#include "zorva/pipeline/tone.h"

template <>
struct zorva::json::Codec<zorva::pipeline::tone::CameraTone> {
    using CameraTone = zorva::pipeline::tone::CameraTone;
    static void write(Writer& w, const CameraTone& v);
    static Result<void> read(Source& s, CameraTone& out);
};
