// A raw's starting colour as DNG colour data, for export, DNG conversion and merging: where its
// colour matrix comes from follows the file loading's white-balance source.

#include <algorithm>

#include "zorva/color/cct.h"
#include "zorva/engine/develop/camera_preview.h"
#include "zorva/engine/develop/camera_preview/driver.h"
#include "zorva/engine/files/colour_model.h"
#include "zorva/engine/files/look_memo.h"
#include "zorva/looks/tags.h"
#include "zorva/raw/raw_image.h"
#include "zorva/raw/spectral.h"

namespace zorva::engine::camera_preview {
namespace {

// Puts the opcode list back whatever happens while it is out.
struct KeptOpcodes {
    raw::RawImage& raw;
    std::vector<raw::opcodes::Opcode> kept;
    ~KeptOpcodes() { raw.opcodes3 = std::move(kept); }
};

}  // namespace

// Without a memo this is plain starting_colour. With one, the key also notes whether any lens data
// was given, so a look fitted with it is not handed out for a call without it.
looks::StartingColour recalled_starting_colour(raw::RawImage& raw, std::span<const std::uint8_t> file,
                                               const std::optional<looks::LensGeometry>& geometry,
                                               const std::optional<develop::settings::EmbeddedLens>& lens,
                                               const files::LookRecall* recall) {
    if (!recall || !recall->memo) return starting_colour(raw, file, geometry, lens);
    files::LookKey key = recall->key;
    key.lens = geometry || lens;
    if (auto kept = recall->memo->find(key)) {
        // starting_colour may replace raw.color, so a hit has to repeat that change; otherwise the
        // raw would end up different depending on whether the answer was remembered.
        if (kept->colour) raw.color = std::move(*kept->colour);
        return std::move(kept->start);
    }
    const raw::ColorData before = raw.color;
    files::RememberedLook made{starting_colour(raw, file, geometry, lens), std::nullopt};
    // Stored only if it changed, so that a later hit leaves the raw's colour alone in the other
    // case.
    if (!(raw.color == before)) made.colour = raw.color;
    recall->memo->keep(std::move(key), made);
    return std::move(made.start);
}

// Gives nothing for a raw with its own matrix. The call can change raw.color through the starting
// colour, so the white-balance source and the fallback white are worked out before that step,
// while the colour is still the file's.
std::optional<raw::ColorData> starting_colour_tags(raw::RawImage& raw, std::span<const std::uint8_t> file,
                                                   const files::LookRecall* recall) {
    if (has_own_matrix(raw.format, raw.color)) return std::nullopt;
    // A maker raw's borrowed matrix is not the file's: the white-balance source sees without it.
    raw::ColorData own = raw.color;
    own.color_matrix1.reset();
    own.color_matrix2.reset();
    const auto wb = files::WbScaleOf::of(raw.format, own, raw.wb_multipliers, raw.metadata);

    looks::TagSource source;
    if (wb.spectral) {
        raw::ColorData filled = own;
        filled.camera_profile = {};
        filled.gain_table_map.reset();
        // A failed fill leaves source.spectral empty, and the white is then chosen below as if
        // there were no spectral data: 6500 with zero tint when there is no white, the known
        // white, or else the as-shot one.
        if (wb.spectral->fill(filled)) source.spectral = std::move(filled);
    }
    if (!source.spectral) {
        if (wb.no_white)
            source.white = color::temp_tint_to_xy(6500.0, 0.0);
        else if (wb.white)
            source.white = *wb.white;
        else
            source.white = raw::color::as_shot_white_xy_of(raw.color, raw.wb_multipliers);
    }
    const looks::StartingColour start = recalled_starting_colour(raw, file, std::nullopt, std::nullopt, recall);
    return looks::colour_tags(start, source, raw.color.baseline_sharpness);
}

void with_starting_colour(raw::RawImage& raw, std::span<const std::uint8_t> file, const files::LookRecall* recall) {
    if (has_own_matrix(raw.format, raw.color)) return;
    std::optional<raw::ColorData> tags;
    {
        // The copy is taken before the lens opcodes are erased, and the inner block ends before
        // raw.color is replaced. So the opcodes are missing only while the tags are made, and the
        // raw has its full list again on return.
        KeptOpcodes keep{raw, raw.opcodes3};
        std::erase_if(raw.opcodes3, looks::lens_opcode);
        tags = starting_colour_tags(raw, file, recall);
    }
    if (tags) raw.color = std::move(*tags);
}

}  // namespace zorva::engine::camera_preview
