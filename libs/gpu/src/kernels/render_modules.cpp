/*
 * Builds the table of compute modules used by the render: for each one its bindings, its entry
 * points with their workgroup sizes and its GLSL text, and for the last also its feature switches.
 * Position matters, because module_source numbers the bindings by their place in the list,
 * starting at 1, so reordering the names here renumbers what descriptor writes must match. The
 * table is made once and handed out as a span.
 */
#include "kernels/shaders.h"
#include "zorva/gpu/kernels.h"
#include "zorva/gpu/params.h"

namespace zorva::gpu::kernels {

namespace {

constexpr Binding f32_out(std::string_view name) { return {name, Element::f32, false}; }
// Read-only and marked as fetched, which lets texel_bound turn it into a texel buffer; the shader
// reads it through the generated macro, `src_at(i)` for "src", whichever form is chosen.
constexpr Binding f32_fetched(std::string_view name) { return {name, Element::f32, true, true}; }

const std::vector<Module>& modules() {
    // Built on the first call, so the source texts defined in another translation unit are not
    // read during static initialization. Being static, it also keeps the span from render_modules
    // valid.
    static const std::vector<Module> list = {
        {"box_median",
         {f32_fetched("src"), f32_out("dst")},
         {{"box_h", 64, 4}, {"box_v", 64, 4}, {"median_h", 16, 16}, {"median_v", 16, 16}},
         shaders::box_median},
        {"resample",
         {f32_fetched("src"), {"table", Element::u32, true, true}, f32_out("dst")},
         {{"resize_h", 16, 16}, {"resize_v", 16, 16}},
         shaders::resample},
        {"elementwise",
         {f32_fetched("a"), f32_fetched("b"), f32_fetched("c"), f32_out("dst")},
         {{"log_lum_k"}, {"dark_k"}, {"guided_pre"}, {"guided_ab"}, {"guided_apply"}, {"wb_k"}, {"nr_lum"},
          {"nr_diff"}, {"nr_restore"}, {"chroma_k"}, {"nr_col"}, {"subsample"}, {"redeye_k"}, {"xguided_pre"},
          {"xguided_ab"}, {"xguided_apply"}},
         shaders::elementwise},
        {"geometry",
         {f32_fetched("src"), f32_out("dst"), {"coverage", Element::u32, true, true}},
         {{"orient", 16, 16}, {"sample_affine", 16, 16}, {"sample_warp", 16, 16}},
         shaders::geometry},
        {"masks",
         {f32_fetched("img"), f32_fetched("log_l"), f32_fetched("aux"), f32_out("comp"), f32_out("alpha")},
         {{"shape", 16, 16}, {"combine"}, {"finalize"}},
         shaders::masks},
        {"finish",
         {f32_fetched("img"), f32_fetched("log_l"), f32_fetched("base_p"), f32_fetched("clar"), f32_fetched("tex"),
          f32_fetched("dark"), f32_fetched("masks"), f32_fetched("aux"), {"pixels", Element::u32, false}},
         {{"finish", 16, 16}},
         shaders::finish,
         params::FINISH_FEATURES},
    };
    return list;
}

}  // namespace

// The render's modules join this list as they are written; a device compiles all of them.
std::span<const Module> render_modules() { return modules(); }
std::string_view shared_helpers() { return shaders::helpers; }
std::span<const Field> finish_fields() { return params::FINISH_FIELDS; }

}  // namespace zorva::gpu::kernels
