// The thumbnail of a file an import would bring in, before it is a photo of the library.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "zorva/engine/import/import.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/render/keys.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/source_facts.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/hash.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::engine {

namespace {

using catalog::model::MediaKind;
using catalog::model::Photo;

// A photo record standing for the candidate: an id no library photo has, its probe's facts.
Photo candidate_photo(const import::ImportCandidate& c, std::size_t index, const import::ProbeCache& probes,
                      const std::string& now) {
    // Ids count down from the top of the range: index 0 gives 18446744073709551615, index 1 one
    // less. A size of 0 is raised to 1.
    Photo photo = Photo::create(catalog::model::PhotoId{~static_cast<std::uint64_t>(index)},
                                catalog::model::Source::file(c.path), c.name, c.format, std::max<std::uint32_t>(c.width, 1),
                                std::max<std::uint32_t>(c.height, 1), now);
    photo.kind = c.kind == "raw" ? MediaKind::Raw : c.kind == "video" ? MediaKind::Video : MediaKind::Image;
    photo.file_size = c.file_size;
    photo.captured = c.captured;
    // Without a cached probe the photo keeps just the candidate's own facts, and the thumbnail is
    // still made.
    if (auto it = probes.find(c.path); it != probes.end()) {
        const ProbeInfo& info = it->second.info;
        photo.meta = info.meta;
        if (info.as_shot_wb)
            if (auto wb = catalog::model::finite_pair(info.as_shot_wb->first, info.as_shot_wb->second, "white balance"))
                photo.as_shot_wb = *wb;
        if (info.embedded_lens) photo.embedded_lens = *info.embedded_lens;
    }
    // Comes after the probe's facts are set, so that the camera defaults are worked out from the
    // filled record.
    photo.develop = catalog::model::SharedSettings(photo.camera_defaults());
    return photo;
}

// The thumbnail's key: the path, the file's size and the edge, so that a changed file or
// another size never shows a stale picture.
preview::Hash128 candidate_key(const std::string& path, std::uint64_t file_size, std::uint64_t edge) {
    // The path needs no length or separator before the numbers: they always take the last 16
    // bytes, so different inputs cannot run together into the same bytes.
    preview::hash::Hasher128 hasher;
    hasher.update(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    for (const std::uint64_t value : {file_size, edge}) {
        std::uint8_t le[8];
        // The lowest byte goes first whatever the machine's own order, so the same values give the
        // same key: 258 becomes 2, 1 and six zeros.
        for (int i = 0; i < 8; ++i) le[i] = static_cast<std::uint8_t>(value >> (8 * i));
        hasher.update(std::span(le, 8));
    }
    return hasher.finish();
}

}  // namespace

std::optional<RenderJob> RenderJobs::candidate_thumb(const import::ImportCandidate& candidate, std::uint64_t size,
                                                      std::size_t index) {
    // A candidate that already carries an error gets no job.
    if (candidate.error) return std::nullopt;
    const Photo photo = candidate_photo(candidate, index, session_.probe_cache, session_.now());
    // Clamped before the key is made, so requests beyond the limits share one picture: 600 and 900
    // both become 512, and 20 becomes 64.
    const std::uint64_t edge = std::clamp<std::uint64_t>(size, 64, 512);
    const Level level = render_keys::level_for(edge);
    const auto key = candidate_key(candidate.path, candidate.file_size, edge);

    RenderJob job;
    // Records which library the job was made for; the cache's own generation is noted separately
    // below.
    job.library = session_.library.generation;
    job.photo = photo.id;
    job.settings = photo.develop.handle();
    job.source = session_.media.source_ref_with(session_.library.sources, photo, level, false);
    job.source_key = render_keys::source_key(render_keys::source_text(photo));
    job.info = media::prefilled_info(&photo);
    job.origin = candidate.path;
    job.level = level;
    job.generation = session_.media.preview_cache()->generation();
    job.options.store = true;
    job.options.luts = session_.library.luts;
    // The box is square and the picture is cropped to it, so one edge length is enough to describe
    // the size in the key.
    job.options.width = job.options.height = edge;
    job.options.crop = true;
    // The cache entry uses the full 128-bit key, while the job's own key is its two 64-bit halves
    // folded together by XOR.
    job.cache = CacheRef{session_.media.preview_cache(), key};
    job.key = key.words[0] ^ key.words[1];
    return job;
}

}  // namespace zorva::engine
