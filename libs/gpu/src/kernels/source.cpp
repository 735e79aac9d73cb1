/*
 * Assembles the GLSL text that goes to the compiler. module_source joins the version line,
 * generated constants, the parameter block, one declaration per binding, feature switches, helpers
 * and the module's own code; entry_source then appends a workgroup size and a main, giving one
 * shader per entry. texel_bound and param_block hold the choices that the text and the descriptor
 * layouts both depend on, so the two sides must be built from the same Reads and ParamBlock
 * values.
 */
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "zorva/color/perceptual.h"
#include "zorva/gpu/kernels.h"

namespace zorva::gpu::kernels {
namespace {

// GLSL folds no `uintBitsToFloat` in a `const`, so the float constants are module-scope
// variables with exact bit patterns; the drivers fold them into literals.
void float_const(std::string& out, std::string_view name, float v) {
    out += fmt::format("float {} = {};\n", name, float_literal(v));
}

void uint_const(std::string& out, std::string_view name, std::uint32_t v) {
    out += fmt::format("const uint {} = {}u;\n", name, v);
}

// Writes nine floats, stored row by row, as an array of three vec3 rows rather than a GLSL mat3,
// whose constructor would take them as columns.
void matrix_const(std::string& out, std::string_view name, const float* m) {
    out += fmt::format("vec3 {}[3] = vec3[3](", name);
    for (int r = 0; r < 3; ++r) {
        if (r) out += ", ";
        out += fmt::format("vec3({}, {}, {})", float_literal(m[3 * r]), float_literal(m[3 * r + 1]),
                           float_literal(m[3 * r + 2]));
    }
    out += ");\n";
}

std::string_view element_name(Element e) { return e == Element::u32 ? "uint" : "float"; }
std::string_view sampler_name(Element e) { return e == Element::u32 ? "usamplerBuffer" : "samplerBuffer"; }

}  // namespace

// Passes the bits instead of decimal digits, so no rounding can creep in: 1.0f becomes
// `uintBitsToFloat(0x3f800000u)`.
std::string float_literal(float value) {
    return fmt::format("uintBitsToFloat(0x{:08x}u)", std::bit_cast<std::uint32_t>(value));
}

std::string generated_constants(std::span<const Field> fields) {
    std::string out;
    // Four 3 × 3 matrices lie end to end in one array, hence the steps of 9 floats.
    const auto ok = color::oklab_matrices();
    matrix_const(out, "OK_TO_LMS", ok.data());
    matrix_const(out, "OK_FROM_LMS", ok.data() + 9);
    matrix_const(out, "OK_TO_LAB", ok.data() + 18);
    matrix_const(out, "OK_FROM_LAB", ok.data() + 27);
    float_const(out, "TONE_MIN_EV", -14.0f);
    float_const(out, "TONE_MAX_EV", 10.0f);
    uint_const(out, "TONE_N", 4096);
    uint_const(out, "CHROMA_N", 8);
    float_const(out, "TONE_MIN_GAIN", std::ldexp(1.0f, -14));
    float_const(out, "BLANK_R", 0.55f);
    float_const(out, "BLANK_G", 0.55f);
    float_const(out, "BLANK_B", 0.55f);
    uint_const(out, "SRGB_N", 4096);
    uint_const(out, "CURVE_N", 1024);
    uint_const(out, "MASK_TERMS", 21);
    uint_const(out, "MASK_SUMS", 17);
    uint_const(out, "POINT_WORDS", 10);
    uint_const(out, "EYE_WORDS", 9);
    float_const(out, "AUTO_TOL_EV", 0.5f);
    float_const(out, "AUTO_TOL_CHROMA", 0.25f);
    float_const(out, "SHADOW_TINT_K", 0.8f);
    float_const(out, "SHADOW_TINT_LO", -4.0f);
    float_const(out, "SHADOW_TINT_HI", 1.0f);
    uint_const(out, "GRAIN_H0", 0x8DA6B343u);
    uint_const(out, "GRAIN_H1", 0xD8163841u);
    uint_const(out, "GRAIN_H2", 0xCB1AB31Fu);
    uint_const(out, "GRAIN_H3", 0x5BD1E995u);
    // Each field starts where the one before it ends: widths 1, 3, 1 give offsets 0, 1 and 4.
    // Inserting or widening a field moves the offsets of those after it, so whoever fills the
    // parameter words must use the same list.
    std::uint32_t offset = 0;
    for (const auto& f : fields) {
        out += fmt::format("const uint F_{} = {}u;\n", f.name, offset);
        offset += f.width;
    }
    return out;
}

// Three conditions must hold at once; a written binding stays a storage buffer even on a device
// that reads through texels.
bool texel_bound(const Binding& binding, Reads reads) {
    return binding.fetched && binding.read_only && reads == Reads::texel;
}

// A std140 array spends UNIFORM_PARAM_STRIDE bytes on each word, so the uniform form is chosen
// only when the whole padded block fits the device's range.
ParamBlock param_block(std::uint64_t uniform_range) {
    return uniform_range >= UNIFORM_PARAM_STRIDE * PARAM_WORDS ? ParamBlock::uniform : ParamBlock::storage;
}

std::string module_source(const Module& module, std::string_view helpers, std::span<const Field> fields,
                          ParamBlock params, Reads reads) {
    // The version line must come first in GLSL, then the extensions ([[unroll]]).
    std::string out = "#version 450\n#extension GL_EXT_control_flow_attributes : require\n";
    out += generated_constants(fields);
    if (params == ParamBlock::uniform)
        out += fmt::format("layout(std140, set = 0, binding = 0) uniform P_block {{ uint P[{}]; }};\n", PARAM_WORDS);
    else
        out += "layout(std430, set = 0, binding = 0) readonly buffer P_block { uint P[]; };\n";
    // Binding 0 is the parameter block, so module binding number i in the list, counted from 0,
    // lands at i + 1.
    std::uint32_t i = 1;
    for (const auto& b : module.bindings) {
        if (texel_bound(b, reads)) {
            out += fmt::format("layout(set = 0, binding = {}) uniform {} {};\n", i, sampler_name(b.element), b.name);
            out += fmt::format("#define {}_at(i) texelFetch({}, int(i)).r\n", b.name, b.name);
        } else {
            out += fmt::format("layout(std430, set = 0, binding = {}) {}buffer {}_block {{ {} {}[]; }};\n", i,
                               b.read_only ? "readonly " : "", b.name, element_name(b.element), b.name);
            if (b.fetched) out += fmt::format("#define {}_at(i) {}[i]\n", b.name, b.name);
        }
        ++i;
    }
    // The constant id is the feature's index in the list, and a switch that is not specialized
    // stays true.
    for (std::uint32_t id = 0; id < module.features.size(); ++id)
        out += fmt::format("layout(constant_id = {}) const bool USE_{} = true;\n", id, module.features[id]);
    out += helpers;
    out += module.source;
    return out;
}

std::string entry_source(std::string_view module_text, const Entry& entry) {
    return fmt::format("{}\nlayout(local_size_x = {}, local_size_y = {}, local_size_z = 1) in;\nvoid main() {{ {}(); }}\n",
                       module_text, entry.x, entry.y, entry.name);
}

}  // namespace zorva::gpu::kernels
