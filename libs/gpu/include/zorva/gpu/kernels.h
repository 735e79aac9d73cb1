#pragma once
// The kernel modules of the render and how their GLSL compute text is put together: the
// generated constants, binding 0 (the parameter words `P`, a uniform block or a storage
// buffer), the module's buffer bindings, the shared helpers and the module's own source, then
// one `main` per entry point calling it.
// Each entry point becomes its own SPIR-V module, compiled when a device is made.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::gpu::kernels {

enum class Element : std::uint8_t { f32, u32 };

struct Binding {
    std::string_view name;
    Element element = Element::f32;
    bool read_only = true;
    // Read only through `<name>_at(i)`, so that a software device may bind it as a uniform
    // texel buffer instead of a storage buffer.
    bool fetched = false;
};

// Every workgroup has 256 invocations: x·y = 256.
struct Entry {
    std::string_view name;
    std::uint32_t x = 256;
    std::uint32_t y = 1;
};

struct Module {
    std::string_view name;
    std::vector<Binding> bindings;  // from binding 1
    std::vector<Entry> entries;
    std::string_view source;
    // Steps a dispatch may leave out: boolean specialisation constants `USE_<name>`, their
    // ids in this order, true unless the dispatch says otherwise.
    std::span<const std::string_view> features = {};
};

// One field of the finish kernel's parameter block: its name and width in words.
struct Field {
    std::string_view name;
    std::uint32_t width = 1;
};

inline constexpr std::uint32_t WORKGROUP_INVOCATIONS = 256;

// The parameter words one dispatch may pass at most (the finish kernel's block is the largest).
inline constexpr std::uint32_t PARAM_WORDS = 256;

// How binding 0 holds the parameter words. A uniform block (std140, so each word takes 16
// bytes: 4 KiB, within the 16 KiB every device allows) is read once for all invocations
// wherever it is read; Mesa 22's lavapipe turns every storage-buffer read after a kernel's
// first early return into one load per invocation, which was most of the finish kernel's
// time. A device whose uniform range is smaller keeps the storage buffer (4 bytes a word).
enum class ParamBlock : std::uint8_t { uniform, storage };
inline constexpr std::uint64_t UNIFORM_PARAM_STRIDE = 16;
// The block for a device whose uniform bindings may span `uniform_range` bytes.
ParamBlock param_block(std::uint64_t uniform_range);

// How the fetched bindings are declared: as storage buffers, `<name>_at(i)` being `name[i]`,
// or as uniform texel buffers, `texelFetch(name, int(i)).r`. Mesa 22's lavapipe loads a
// storage buffer one invocation at a time; a texel fetch goes a SIMD row at once, 2 to 6
// times cheaper for the box passes, the resampling and the finish's reads (same words).
enum class Reads : std::uint8_t { storage, texel };
// Whether the binding is declared a uniform texel buffer.
bool texel_bound(const Binding& binding, Reads reads);

// The modules the render compiles on every device.
std::span<const Module> render_modules();
// The helper functions prepended to every module.
std::string_view shared_helpers();
// The finish kernel's parameter fields, in block order (their offsets become F_ constants).
std::span<const Field> finish_fields();

// "uintBitsToFloat(0x3f800000u)": the float's exact bits, whatever the compiler's parsing.
std::string float_literal(float value);
// The constants every module starts with (after the version line).
std::string generated_constants(std::span<const Field> fields);
// The whole text of one module, without any `main`: the constants, the bindings, the
// module's feature switches, the helpers and its source.
std::string module_source(const Module& module, std::string_view helpers, std::span<const Field> fields,
                          ParamBlock params = ParamBlock::uniform, Reads reads = Reads::storage);
// The module's text with the `main` of one entry point.
std::string entry_source(std::string_view module_text, const Entry& entry);

// SPIR-V words of one entry point, or shaderc's message (an internal fault: the text is ours).
std::expected<std::vector<std::uint32_t>, base::ErrorCause> compile(const std::string& source, std::string_view name);

// Compiles entry point after entry point, for one thread. shaderc builds its tables of GLSL's
// built-in functions while a compiler is alive and drops them with the last one: a compiler
// per entry point paid about a tenth of a second for them each time, most of a device's
// creation. The words are those `compile` gives.
class Compiler {
public:
    Compiler();
    ~Compiler();
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    std::expected<std::vector<std::uint32_t>, base::ErrorCause> compile(const std::string& source, std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zorva::gpu::kernels
