// Its own unit: it takes in the carried fonts' bytes.
#include "zorva/ui/theme/fonts.h"

namespace zorva::ui::theme {

std::string font_credits(bool with_extra) { return font_credits_for(zorva::fonts::QUARN_FONTS, with_extra); }

}  // namespace zorva::ui::theme
