#pragma once
// One store of rendered glyphs for a whole test program: every test's new toolkit context
// would otherwise render the same fonts again (most of a window test's time).
#include <memory>

#include "zorva/engine/fonts.h"
#include "zorva/ui/font_install.h"

namespace zorva::ui::testing_support {

inline std::shared_ptr<theme::KeptGlyphs> shared_glyphs() {
    static const std::shared_ptr<theme::KeptGlyphs> kept = theme::make_kept_glyphs();
    return kept;
}

// The application's fonts, installed as the application does, from the program's store.
inline std::unique_ptr<theme::FontInstaller> app_fonts() {
    return std::make_unique<theme::FontInstaller>(engine::fonts::QUARN_FONTS, nullptr, shared_glyphs());
}

}  // namespace zorva::ui::testing_support
