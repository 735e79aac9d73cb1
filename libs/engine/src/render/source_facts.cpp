/*
 * Supplies what is known of a photo's source before or without decoding: prefilled_info reads the
 * catalog record, and source_info lets an already held decoded source refine it.
 */
#include "zorva/engine/render/source_facts.h"

#include <algorithm>

#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/session.h"

namespace zorva::engine {
namespace media {

pipeline::SourceInfo prefilled_info(const catalog::model::Photo* photo) {
    pipeline::SourceInfo info;
    if (!photo) return info;
    if (std::holds_alternative<catalog::model::Source::Demo>(photo->source.value)) {
        info.raw = true;
        return info;
    }
    if (const auto side = std::max(photo->width, photo->height); side != 0) info.full_long_side = side;
    if (photo->kind != catalog::model::MediaKind::Raw || photo->preview_only) return info;
    if (photo->embedded_lens) info.lens = **photo->embedded_lens;
    info.raw = true;
    info.relative_wb = photo->relative_wb();
    // A fitted look is dropped when white balance is relative, and the return below then leaves
    // the as-shot values unset.
    info.fitted_look = photo->fitted_look() && !info.relative_wb;
    if (info.relative_wb) return info;
    if (photo->as_shot_wb) {
        info.as_shot_temp = photo->as_shot_wb->first.get();
        info.as_shot_tint = photo->as_shot_wb->second.get();
    } else {
        // Stands in when the record has no as-shot white balance; tint keeps its default.
        info.as_shot_temp = 5500.0;
    }
    return info;
}

}  // namespace media

pipeline::SourceInfo SourceFacts::source_info(catalog::model::PhotoId photo) const {
    pipeline::SourceInfo info = media::prefilled_info(session_.library.catalog.find_photo(photo));
    constexpr Level LEVELS[] = {Level::Thumbnail, Level::Preview, Level::Full};
    // A source that carries facts first, then any (its camera tone).
    for (const bool facts : {true, false})
        for (const Level level : LEVELS)
            if (const DecodedSource* source = session_.library.sources.peek_source(photo, level);
                source && (source->info || !facts))
                return source->info_or(std::move(info));
    return info;
}

}  // namespace zorva::engine
