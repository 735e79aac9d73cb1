/*
 * Embeds two Inter files and publishes each as a constant-initialised span over its bytes.
 */
#include "embed.h"
#include "zorva/fonts/carried.h"

ZORVA_EMBED_FILE(zorva_font_inter_semibold, ZORVA_FONT_INTER_SEMIBOLD_PATH);
// C linkage leaves the name unmangled, so it matches the label the assembler defines.
extern "C" const unsigned char zorva_font_inter_semibold[ZORVA_FONT_INTER_SEMIBOLD_SIZE];
ZORVA_EMBED_FILE(zorva_font_inter_regular, ZORVA_FONT_INTER_REGULAR_PATH);
extern "C" const unsigned char zorva_font_inter_regular[ZORVA_FONT_INTER_REGULAR_SIZE];

namespace zorva::fonts {

constinit const std::span<const unsigned char> INTER_SEMIBOLD{zorva_font_inter_semibold};
constinit const std::span<const unsigned char> INTER_REGULAR{zorva_font_inter_regular};

}  // namespace zorva::fonts
