// The texts of the model download.

#include "zorva/segment/fetch.h"

namespace zorva::segment::fetch {

std::string no_mirrors_message() {
    return "no download location is configured for the SAM 3 model in this build (set ZORVA_SAM3_MIRRORS, or put "
           "the files in the model folder yourself; see docs/ai-masks.md)";
}

}  // namespace zorva::segment::fetch
