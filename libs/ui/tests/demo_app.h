#pragma once
// An application object over the demo library, without a window.

#include "zorva/engine/demo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"

namespace zorva::ui::testing_support {

inline ZorvaApp demo_app() {
    engine::Session session;
    engine::demo::load(session);
    return ZorvaApp(std::move(session), Services{});
}

}  // namespace zorva::ui::testing_support
