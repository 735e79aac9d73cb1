#include "zorva/ui/app/command_error.h"

#include "zorva/engine/error.h"

namespace zorva::ui::command_error {

CommandError CommandError::from_engine(const engine::EngineError& error) {
    using Code = engine::EngineError::Code;
    std::uint8_t kind = UI_KIND;
    switch (error.code()) {
        case Code::UnknownCommand: kind = 2; break;
        case Code::Unavailable: kind = 3; break;
        case Code::BadParams: kind = 4; break;
        case Code::Catalog: kind = 5; break;
        case Code::NotSaved: kind = 6; break;
        case Code::Message: kind = 7; break;
        case Code::LightroomCatalog: kind = 8; break;
        case Code::Other: kind = 9; break;
        case Code::NeedsModel: kind = error.get_if<engine::EngineError::NeedsModel>()->model_kind; break;
        case Code::Failed: kind = 11; break;
    }
    return {error.message(), kind};
}

}  // namespace zorva::ui::command_error
