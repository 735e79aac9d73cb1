#pragma once
// How deep ui.json may nest. The deepest valid dock layout (64 nodes of two JSON levels each)
// stands three levels down in the file, beyond the record layer's cap of 128 that every other
// record keeps; the state's readers and the start-up parse allow this much.

namespace zorva::ui::state {

inline constexpr int UI_JSON_MAX_DEPTH = 160;

}  // namespace zorva::ui::state
