/*
 * Turns a SourceRef into decoded pixels: load_source dispatches on the alternative held, and the
 * file alternative goes through load_file. That path picks between a loader that can also return a
 * twin and the plain loader, remembers files that failed to read when a failure record is given,
 * and tries a smart preview last. Failures come back as values, so the caller gets either a
 * DecodedSource or its cause. Pictures read by load_file's loaders are wrapped by
 * taken_picture::shared, so that a sole holder can later take their pixels without a copy.
 */
#include "zorva/engine/render/source_ref.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zorva/base/overloaded.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/library/smart.h"
#include "zorva/raster/resample.h"
#include "render/taken_picture.h"

namespace zorva::engine {

namespace {

using base::Overloaded;

// The source with its picture fitted inside max_side (never enlarged), without its twin.
DecodedSource fitted(const DecodedSource& source, std::uint64_t max_side) {
    const auto& picture = source.picture;
    // A missing picture or one already within the limit returns the source unchanged, sharing its
    // picture and keeping any twin; only a resized result drops the twin.
    if (!picture || std::max(picture->width(), picture->height()) <= max_side) return source;
    const double w = static_cast<double>(picture->width());
    const double h = static_cast<double>(picture->height());
    const double max = static_cast<double>(max_side);
    // 6000x4000 with max_side 1500 gives min(0.25, 0.375, 1.0) = 0.25, so 1500x1000.
    const double scale = std::min({max / w, max / h, 1.0});
    // A very long picture could round its short side to 0: 10000x3 at scale 0.1 gives 0.3, which
    // is raised to 1.
    const auto side = [scale](double v) { return std::max<std::size_t>(1, static_cast<std::size_t>(std::round(v * scale))); };
    DecodedSource out;
    out.info = source.info;
    out.camera_tone = source.camera_tone;
    out.picture = std::make_shared<const raster::RgbImage>(
        raster::resize(*picture, side(w), side(h), raster::ResampleFilter::Box));
    return out;
}

std::expected<DecodedSource, base::ErrorCause> load_file(const SourceRef::File& file) {
    bool pair = false;
    bool checked_current = false;
    if (file.spec) {
        if (file.spec->check) {
            // An error from the check ends the load here, before any decoding and without trying
            // the smart preview. An answer of false is no error: it sends the file to the plain
            // loader.
            const auto answer = file.spec->check();
            if (!answer) return std::unexpected(answer.error());
            pair = *answer;
            checked_current = *answer;
        } else {
            // Without a check the pair is tried, but a missing twin is then accepted, since
            // checked_current stays false.
            pair = true;
        }
    }

    std::expected<DecodedSource, base::ErrorCause> loaded = std::unexpected(base::ErrorCause{});
    if (pair && file.pair_loader) {
        auto got = file.looks && file.pair_loader->call_remembering
                       ? file.pair_loader->call_remembering(file.path, file.max_side, *file.spec, *file.looks)
                       : file.pair_loader->call(file.path, file.max_side, *file.spec);
        if (!got) {
            loaded = std::unexpected(got.error());
        } else if (checked_current && !got->twin) {
            loaded = std::unexpected(base::ErrorCause{
                base::ErrorKind::Corrupt,
                "the cached AI Denoise picture could not be read; clear the denoise cache and retry"});
        } else {
            DecodedSource source;
            source.info = std::move(got->info);
            source.picture = taken_picture::shared(std::move(got->picture));
            if (got->twin) {
                source.twin = std::make_shared<Twin>();
                source.twin->picture = std::make_shared<const raster::RgbImage>(std::move(*got->twin));
            }
            loaded = std::move(source);
        }
    } else if (const auto known = file.loader && file.failed ? file.failed->known(file.path) : std::nullopt) {
        // Read and failed before, and not changed since.
        loaded = std::unexpected(*known);
    } else if (file.loader) {
        // The stamp is taken before the read, so a file rewritten during a failing load is noted
        // with its earlier stamp and not with that of contents nobody tried. With no stamp the
        // failure isn't noted.
        const auto stamp = file.failed ? files::FileStamp::of(file.path) : std::nullopt;
        auto got = file.looks && file.loader->call_remembering
                       ? file.loader->call_remembering(file.path, file.max_side, *file.looks)
                       : file.loader->call(file.path, file.max_side);
        if (file.failed && got) file.failed->forget(file.path);
        if (file.failed && !got && stamp) file.failed->note(file.path, *stamp, got.error());
        if (!got) {
            loaded = std::unexpected(got.error());
        } else {
            DecodedSource source;
            source.info = std::move(got->info);
            source.picture = taken_picture::shared(std::move(got->picture));
            loaded = std::move(source);
        }
    } else {
        loaded = std::unexpected(
            base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("no decoder available for {}", file.path)});
    }
    if (loaded) return loaded;

    // A photo whose file is unreadable still shows from its smart preview, unless a
    // denoised picture was asked for and checked: then the error must be seen.
    const bool checked_spec = file.spec && file.spec->check;
    // checked_spec depends on the check existing, not on its answer, so a file whose check said
    // false gets no smart preview either.
    if (!file.smart_path || checked_spec || !smart::is_valid(*file.smart_path)) return loaded;
    auto smart = smart::load(*file.smart_path);
    if (smart) return smart;
    // The file's own failure is the one to tell.
    return std::unexpected(base::ErrorCause{
        loaded.error().kind, fmt::format("{}; smart preview: {}", loaded.error().message, smart.error().message)});
}

}  // namespace

std::expected<DecodedSource, base::ErrorCause> SourceRef::load_source(const base::CancelFlag* job,
                                                                       const base::CancelFlag* program) const {
    return std::visit(
        Overloaded{[](const Cached& c) -> std::expected<DecodedSource, base::ErrorCause> { return c.source; },
                   [](const Fitted& f) -> std::expected<DecodedSource, base::ErrorCause> { return fitted(f.source, f.max_side); },
                   [&](const Demo& d) -> std::expected<DecodedSource, base::ErrorCause> {
                       // The cancel flags are passed to this alternative alone.
                       auto picture = demo::scene_pixels(d.scene, static_cast<std::size_t>(d.max_side), {job, program});
                       if (!picture) return std::unexpected(std::move(picture.error()));
                       DecodedSource source;
                       source.picture = std::move(*picture);
                       return source;
                   },
                   [](const Smart& s) { return smart::load(s.path); },
                   [](const File& f) { return load_file(f); }},
        value);
}

}  // namespace zorva::engine
