#pragma once
// An application object over the demo library, without a window.

#include "zorva/engine/demo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"
#include "shared_glyphs.h"

namespace zorva::ui::testing_support {

inline ZorvaApp demo_app() {
    engine::Session session;
    engine::demo::load(session);
    ZorvaApp app(std::move(session), Services{});
    app.fonts = app_fonts();
    return app;
}

}  // namespace zorva::ui::testing_support
