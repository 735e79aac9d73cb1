/*
 * Collects one snapshot of the session's memory use from the source caches, the preview cache, the
 * GPU pool and the work gate. They are asked one after another, so the figures need not belong to
 * the same instant.
 */
#include "zorva/engine/session/memory_report.h"

#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/gpu/pool.h"
#include "zorva/preview/cache.h"

namespace zorva::engine {

memory::MemoryReport Session::memory_report() const {
    memory::MemoryReport r;
    const auto sources = library.sources.usage();
    r.thumb_sources = sources.thumbnails;
    r.preview_sources = sources.previews;
    r.full_source = sources.fulls;
    const auto [entries, bytes] = media.preview_cache()->mem_usage();
    r.rendered = {entries, bytes};
    // Only the three source caches and the rendered previews are added up; GPU and work gate bytes
    // stay in their own fields.
    r.engine_bytes = r.thumb_sources.bytes + r.preview_sources.bytes + r.full_source.bytes + r.rendered.bytes;
    const auto gpu = gpu::memory();
    r.gpu = {gpu.allocated, gpu.pooled, gpu.retired};
    r.budget = memory::budget();
    r.cache_budget = media.cache_budget();
    std::tie(r.work_bytes, r.work_limit) = memory::work_gate().usage();
    return r;
}

}  // namespace zorva::engine
