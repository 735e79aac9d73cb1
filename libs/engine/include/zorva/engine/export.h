#pragma once
// The session's part of export: the saved export presets, none until the export feature
// adds them.

namespace zorva::engine {

struct ExportPreset {};

}  // namespace zorva::engine
