#pragma once
// A slideshow title screen prepared for one slide size, as the render bridge takes it: the key
// of its picture, and the picture packaged as a render result. Shared by reference and never
// changed once made; the slideshow's title module supplies it.

#include <cstdint>

#include "zorva/engine/render/job.h"

namespace zorva::engine::slide_title {

class TitleCompose {
public:
    virtual ~TitleCompose() = default;
    virtual std::uint64_t key() const = 0;
    // The painted screen with the caller's stamp; any thread.
    virtual RenderResult result(std::uint64_t stamp) const = 0;
};

}  // namespace zorva::engine::slide_title
