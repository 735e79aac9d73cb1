#pragma once
// The middle of the device render: the linear steps with noise reduction, and the prepared
// planes, each from the pipeline's own parameter functions.

#include "zorva/gpu/passes.h"
#include "zorva/gpu/render/driver.h"
#include "zorva/gpu/render/masks.h"
#include "zorva/pipeline/plan.h"

namespace zorva::gpu::render {

// White balance and red eye on the device, or the CPU's linear steps on a host copy of the
// sample, then noise reduction: the linear image.
ctx::Buf linear_image(passes::Cx& cx, const ctx::Buf& sampled, const pipeline::SourceInfo& info,
                      const pipeline::Plan& plan, Host& host);

// The planes the settings want, taken from `planes` where their keys match, else made and
// stored there.
Prep prepare_planes(passes::Cx& cx, const ctx::Buf& linear, const pipeline::Plan& plan, bool exact, Planes& planes);

}  // namespace zorva::gpu::render
