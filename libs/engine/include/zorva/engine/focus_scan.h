#pragma once
// The session's part of the background focus-point reader: idle until the feature runs it.

namespace zorva::engine::focus_scan {

struct FocusScan {};

}  // namespace zorva::engine::focus_scan
