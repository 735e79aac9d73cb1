/*
 * Plugs the denoise models into the shared download manager: the traits supply the record type,
 * the states and the discard rule, and the manager does the threading and staging.
 */
#pragma once
// The denoise-model downloads: each file fetched from its full address on
// "denoise-model-download" threads; the owner's installation worker marks a record Installing.

#include <string>
#include <variant>

#include "zorva/engine/downloads/manager.h"

namespace zorva::denoise_core::known {
struct Download;
}

namespace zorva::engine::model_download {

using downloads::Cancelled;
using downloads::Done;
using downloads::Failed;
using downloads::Installed;
using downloads::Installing;
using downloads::Running;
using State = std::variant<Running, Done, Installing, Installed, Failed, Cancelled>;

struct Traits {
    using Record = denoise_core::known::Download;
    using State = model_download::State;
    // Fails the requires clause on staged_file_used, so this manager cannot call it.
    static constexpr bool STAGED_FILE_USED = false;
    static constexpr const char* THREAD_NAME = "denoise-model-download";
    static downloads::Wanted wanted(const Record& download);
    static downloads::Transfer default_transfer();
    // An Installing record must outlive discard because a worker still has to set its outcome; a
    // Done or Failed one can go at once.
    static bool kept_by_discard(const State& state) {
        return std::holds_alternative<Running>(state) || std::holds_alternative<Installing>(state);
    }
};

using Downloads = downloads::Manager<Traits>;

}  // namespace zorva::engine::model_download

namespace zorva::engine::downloads {
// Stops each including source from implicitly instantiating the manager's non-inline members; one
// explicit instantiation must supply them.
extern template class Manager<model_download::Traits>;
}
