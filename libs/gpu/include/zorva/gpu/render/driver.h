#pragma once
// The develop render on the device: the CPU driver's stages in its order (plan, sample,
// white balance and red eye or the CPU's linear steps, noise reduction, planes, masks,
// finish, histogram, overlay), every parameter from the pipeline's own functions. It declines
// (nothing) on a failure recorded on this thread, an incomplete or entirely black picture, or
// a request too large for the device; the caller then renders on the CPU.

#include <cstdint>
#include <optional>

#include "zorva/gpu/ctx.h"
#include "zorva/gpu/params.h"
#include "zorva/gpu/render/stages.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace zorva::gpu::passes {
class Cx;
}

namespace zorva::gpu::render {

// The planes handed to the masks and the finish; log luminance and tone base always.
struct Prep {
    SharedBuf log_l;
    SharedBuf base;
    SharedBuf clarity;
    SharedBuf texture;
    SharedBuf sharpen;
    SharedBuf dark;
    SharedBuf chroma;
    float airlight = 1.0f;
};

// The finish's texture binding: the texture or the sharpen plane alone, the texture plane when
// both are one, or a new buffer of the texture then the sharpen plane (at n) when they differ;
// and the plane flags of the parameter block.
struct Binding {
    const ctx::Buf* texture = nullptr;
    std::optional<ctx::Buf> joined;
    params::FinishPlanes planes;
};
// `masks`: a mask buffer exists (the blurred chromaticity rides after its planes).
Binding bind_planes(passes::Cx& cx, const Prep& prep, std::size_t n, bool masks);

// Pictures of fewer pixels are never judged black.
inline constexpr std::uint64_t BLACK_CHECK_PIXELS = 4096;

// `settings` are those to render (pipeline::settings_for). Runs inside the caller's render
// scope and error scopes; problems go to the thread's failure record.
std::optional<pipeline::Rendered> render(const ctx::Gpu& gpu, const pipeline::Shared<raster::RgbImage>& source,
                                         const pipeline::SourceInfo& info,
                                         const develop::settings::SettingsHandle& settings,
                                         const pipeline::RenderRequest& options, GpuStages* stages);

// Whether ZORVA_PROFILE is set (to anything, also empty); read once per process.
bool profiling();

}  // namespace zorva::gpu::render
