// Which requests the GPU draws: the one rule the render jobs, try_render and the views' drag
// scale share.
#include <gtest/gtest.h>

#include <functional>

#include "render_fixture.h"
#include "zorva/gpu/render.h"

namespace zorva::gpu {
namespace {

using develop::settings::DevelopSettings;
namespace vis = pipeline::visualize;

// Checks the rule on settings and request alone; no device is made and nothing is rendered.
TEST(GpuHandles, TheGpuDrawsOnlyWhatItsKernelsCover) {
    struct Case {
        const char* name;
        std::function<void(DevelopSettings&, pipeline::RenderRequest&)> change;
        bool drawn;
    };
    // The "plain" case is accepted, so each refusal below comes from what its own case changes.
    const Case cases[] = {
        {"plain", [](DevelopSettings&, pipeline::RenderRequest&) {}, true},
        {"deep output", [](DevelopSettings&, pipeline::RenderRequest& r) { r.kind = pipeline::OutputKind::Deep16; }, false},
        {"soft proof", [](DevelopSettings&, pipeline::RenderRequest& r) { r.proof = pipeline::output::Proof{}; }, false},
        {"spot view", [](DevelopSettings&, pipeline::RenderRequest& r) { r.overlay.kind = vis::Spots{40}; }, false},
        {"mask overlay", [](DevelopSettings&, pipeline::RenderRequest& r) { r.overlay.kind = vis::AllMasks{}; }, true},
        {"HDR range of an SDR photo", [](DevelopSettings&, pipeline::RenderRequest& r) { r.overlay.kind = vis::HdrRange{}; },
         true},
        {"HDR range of an HDR photo",
         [](DevelopSettings& d, pipeline::RenderRequest& r) {
             // The same overlay is accepted in the case above. Only together with HDR editing is
             // it refused, so the rule has to look at settings and request jointly.
             d.hdr().enabled = true;
             r.overlay.kind = vis::HdrRange{};
         },
         false},
        {"3D LUT profile", [](DevelopSettings& d, pipeline::RenderRequest&) { d.profile.id = "lut:film"; }, false},
        {"refined mask",
         [](DevelopSettings& d, pipeline::RenderRequest&) {
             // A single mask with a refine value is enough to refuse the whole picture.
             d.masks.emplace_back();
             d.masks.back().refine = 30;
         },
         false},
        {"hidden refined mask",
         [](DevelopSettings& d, pipeline::RenderRequest&) {
             // The same mask as before, but hidden: it takes no part in the picture, so its
             // refinement must not cost the user the GPU.
             d.masks.emplace_back();
             d.masks.back().refine = 30;
             d.masks.back().visible = false;
         },
         true},
    };
    for (const Case& c : cases) {
        // Settings and request are made anew for each case, so no change carries over to the next.
        DevelopSettings d;
        pipeline::RenderRequest request = test::display_request(320, 213);
        c.change(d, request);
        EXPECT_EQ(handles(test::handle(d), request), c.drawn) << c.name;
    }
}

}  // namespace
}  // namespace zorva::gpu
