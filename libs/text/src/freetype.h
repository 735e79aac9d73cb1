#pragma once
// The font library behind a face list (internal to the text module).

#include <ft2build.h>
#include FT_FREETYPE_H

#include "zorva/text/text.h"

namespace zorva::text {

struct Faces::Library {
  FT_Library library = nullptr;
};

}  // namespace zorva::text
