/*
 * Turns an engine error into the UI's own, keeping message and kind and noting which model was
 * missing, if any.
 */
#include "zorva/ui/app/command_error.h"

#include "zorva/engine/error.h"

namespace zorva::ui::command_error {

CommandError CommandError::from_engine(const engine::EngineError& error) {
    CommandError out(error.message(), error.kind(), Origin::Engine);
    if (const auto* needs = error.get_if<engine::EngineError::NeedsModel>()) out.missing_model = needs->model_kind;
    return out;
}

}  // namespace zorva::ui::command_error
