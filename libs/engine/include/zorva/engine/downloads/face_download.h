#pragma once
// The face-model downloads: built-in and catalog recognisers fetched from their folder's
// address (`Download::base`) on "face-model-download" threads.

#include <string>
#include <variant>

#include "zorva/engine/downloads/manager.h"

namespace zorva::faces::known {
struct Download;
}

namespace zorva::engine::face_download {

using downloads::Cancelled;
using downloads::Done;
using downloads::Failed;
using downloads::Installed;
using downloads::Running;
using State = std::variant<Running, Done, Installed, Failed, Cancelled>;

struct Traits {
    using Record = faces::known::Download;
    using State = face_download::State;
    static constexpr bool STAGED_FILE_USED = true;
    static constexpr const char* THREAD_NAME = "face-model-download";
    static downloads::Wanted wanted(const Record& download);
    static downloads::Transfer default_transfer();
    // The states discard keeps for their thread or worker to end.
    static bool kept_by_discard(const State& state) { return std::holds_alternative<Running>(state); }
};

using Downloads = downloads::Manager<Traits>;

}  // namespace zorva::engine::face_download

namespace zorva::engine::downloads {
extern template class Manager<face_download::Traits>;
}
