#pragma once
// Glyphs an atlas build rendered, kept by what their rendering read (the fonts' data, size,
// density and characters) for a later build asking for the same: a UI language switched
// back, a window back on a screen of its earlier density. The last few builds' are kept; any
// thread may use them.

#include <memory>

namespace zorva::ui::theme {

class KeptGlyphs;
std::shared_ptr<KeptGlyphs> make_kept_glyphs();

}  // namespace zorva::ui::theme
