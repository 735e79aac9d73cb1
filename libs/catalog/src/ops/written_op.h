#pragma once
// Reading back an operation's text exactly as the writer put it: "op" first, then the
// fields. Read where it stands, nothing buffered, and equal develop documents read once,
// so checking that a batch of thousands of edits can be stored costs little more than
// its text.

#include "zorva/catalog/ops/op.h"
#include "zorva/json/repeated_texts.h"

namespace zorva::catalog::ops {

// Whether `op`, written by Codec<Op>::write, reads back through Codec<Op>::read. A batch is
// written and read member by member (its text is theirs between a fixed opening and
// closing), each at the depth it has in the whole text. True only where the whole text
// reads back; false also for what this quick reading does not follow, which the caller
// then reads back the ordinary way.
// The documents whose texts `texts` holds are copied from them; the texts of those written
// are kept there.
bool reads_back_quickly(const Op& op, json::RepeatedTexts& texts);

}  // namespace zorva::catalog::ops
