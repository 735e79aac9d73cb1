#pragma once
// What the GPU render keeps on the device between renders of one display slot: the source's
// device copy and the last two render prefixes (sampled image, linear image, prepared
// planes), each under the keys of the plan that made it, so that an edit that leaves them
// valid runs only the stages after them. Sources too large for a slot's copy are shared by
// every slot through one process-wide copy that never keeps its image alive.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "zorva/gpu/ctx.h"
#include "zorva/pipeline/local/prepare.h"
#include "zorva/raster/image.h"

namespace zorva::gpu::render {

using SharedBuf = std::shared_ptr<const ctx::Buf>;

// Sources of more pixels than this are kept once per process instead of once per slot.
inline constexpr std::uint64_t SLOT_SOURCE_PIXELS = 8'388'608;

// The dehaze dark channel and the airlight measured from it.
struct DarkBuf {
    ctx::Buf plane;
    float airlight = 1.0f;
};

// The prepared planes on the device, each under the key it was made with; the whole set is
// valid for one white-balance and noise-reduction key.
struct Planes {
    pipeline::local::Slot<pipeline::local::BaseKey, ctx::Buf> base;
    std::uint64_t key = 0;
    SharedBuf log_l;
    pipeline::local::Slot<std::uint32_t, ctx::Buf> clarity;
    pipeline::local::Slot<std::uint32_t, ctx::Buf> texture;
    pipeline::local::Slot<std::uint32_t, ctx::Buf> sharpen;
    pipeline::local::Slot<std::uint32_t, DarkBuf> dark;
    pipeline::local::Slot<std::uint32_t, ctx::Buf> chroma;
};

// One cached render prefix.
struct Entry {
    Planes planes;
    pipeline::Shared<raster::RgbImage> source;  // compared by identity only
    SharedBuf sampled;
    std::uint64_t sample_key = 0;
    std::uint64_t nr_key = 0;  // of the linear image
    SharedBuf linear;
};

inline constexpr std::size_t MAX_ENTRIES = 2;

// One per display slot, in its stage cache's extension slot. The two locks are never held
// together.
class GpuStages {
public:
    // Device bytes of the distinct buffers held: the entries' sampled and linear images and
    // planes (the blurred chromaticity left out) and the slot's source copy.
    std::uint64_t bytes() const;
    // Drops every entry and the source copy.
    void clear();

    // The first entry made from this very source with this sample key (shared references).
    std::optional<Entry> lookup(const pipeline::Shared<raster::RgbImage>& source, std::uint64_t sample_key) const;
    // Replaces the entries of the same source and sample key, then keeps the newest two.
    void store(Entry entry);
    std::size_t size() const;

    // The slot's device copy of `source`, uploaded under the lock when it holds another one.
    SharedBuf source_copy(const ctx::Gpu& gpu, const pipeline::Shared<raster::RgbImage>& source);

private:
    mutable std::mutex entries_lock_;
    std::vector<Entry> entries_;  // oldest first
    mutable std::mutex source_lock_;
    std::optional<std::pair<pipeline::Shared<raster::RgbImage>, SharedBuf>> source_;
};

// The process-wide device copy of a large source, uploaded under its lock when it holds
// another image (or one that has gone).
SharedBuf shared_source_copy(const ctx::Gpu& gpu, const pipeline::Shared<raster::RgbImage>& source);
// 4 × the element count of the process-wide copy, 0 when empty.
std::uint64_t shared_source_bytes();
void release_shared_source();

// The source's pixels as one upload.
ctx::Buf upload_image(const ctx::Gpu& gpu, const raster::RgbImage& image);

}  // namespace zorva::gpu::render
