#pragma once
// The render's device context: an adapter and device opened with chosen limits, every kernel
// compiled once when the device is made, storage buffers handed out from a pool of reusable
// ones with every byte counted, uploads, dispatches recorded into command encoders, submission
// and read-back. Nothing here throws on a device problem: each one becomes the thread's
// failure record (one of four kinds) and the caller falls back to the CPU.

#include <array>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/gpu/backend.h"

namespace zorva::gpu::kernels {
struct Module;
}

namespace zorva::gpu::vk {
class Device;
struct Buffer;
struct Kit;
}  // namespace zorva::gpu::vk

namespace zorva::gpu::ctx {

struct Core;
class Tracked;

// ---- failures (one per thread; the first one counts) ----

enum class FailureKind : std::uint8_t { TooLarge = 0, OutOfMemory = 1, Suspect = 2, Fatal = 3 };

struct Failure {
    std::string message;
    FailureKind kind = FailureKind::Fatal;
    bool operator==(const Failure&) const = default;
};

// Records a failure on this thread unless one is recorded already.
void fail(FailureKind kind, std::string message);
bool failed();
std::optional<Failure> take_failure();
void clear_failure();

// ---- limits ----

struct Limits {
    std::uint32_t storage_buffers_per_stage = 0;
    std::uint64_t storage_binding = 0;  // bytes one binding may see
    std::uint64_t buffer_size = 0;      // bytes of one buffer
    std::array<std::uint32_t, 3> workgroups{};
    std::uint32_t allocations = 0;  // device memory allocations at once
};

// ZORVA_GPU_LIMITS: storage bindings and buffers in bytes; none leaves the limits alone.
struct LimitsOverride {
    std::uint64_t storage_binding = 0;
    std::uint64_t buffer_size = 0;
    bool operator==(const LimitsOverride&) const = default;
};
std::optional<LimitsOverride> parse_limits(std::string_view text);
// Only lowers.
Limits lowered(Limits limits, const LimitsOverride& o);

// How a context is opened. The two switches are for tests and benchmarks on a software device.
struct Options {
    bool allow_software = false;             // ZORVA_GPU_ALLOW_SOFTWARE=1
    bool validation = false;                 // ZORVA_GPU_VALIDATION present and not "0"
    std::optional<std::string> limits_text;  // ZORVA_GPU_LIMITS
    // The switches as read once per process; the limits as set now.
    static Options from_env();
};

enum class AdapterType : std::uint8_t { discrete, integrated, virtual_gpu, cpu, other };

// ---- process-wide byte counts ----

struct Counters {
    std::uint64_t allocated = 0;
    std::uint64_t pooled = 0;
    std::uint64_t retired = 0;
};
Counters counters();

// ---- buffers ----

// One device buffer and its size, counted in the allocated bytes while it lives.
class Tracked {
public:
    Tracked() = default;
    Tracked(Tracked&& o) noexcept;
    Tracked& operator=(Tracked&& o) noexcept;
    ~Tracked();
    std::uint64_t size() const { return size_; }
    explicit operator bool() const { return buffer_ != nullptr; }

private:
    friend struct Access;
    std::shared_ptr<vk::Device> device_;
    std::unique_ptr<vk::Buffer> buffer_;
    std::uint64_t size_ = 0;
};

// The handle the render works with: n 32-bit words (a 0-word request gets 4 bytes). Dropping
// it gives the buffer back: to the pool, or, inside a render, to this thread's retired list
// until its next submission.
class Buf {
public:
    Buf() = default;
    Buf(Buf&&) noexcept = default;
    Buf& operator=(Buf&& o) noexcept;
    ~Buf();
    std::size_t len() const { return len_; }
    // Bytes of the device buffer behind it (maybe more than 4·len when it came from the pool).
    std::uint64_t bytes() const { return tracked_ ? tracked_->size() : 0; }

private:
    friend struct Access;
    std::shared_ptr<Core> core_;
    std::optional<Tracked> tracked_;
    std::size_t len_ = 0;
};

// A finished encoder, ready for `Gpu::submit`.
class CommandBuffer {
public:
    CommandBuffer();
    CommandBuffer(CommandBuffer&&) noexcept;
    CommandBuffer& operator=(CommandBuffer&&) noexcept;
    ~CommandBuffer();

private:
    friend struct Access;
    std::shared_ptr<Core> core_;
    std::unique_ptr<vk::Kit> kit_;
};

// Records dispatches, copies and clears; each is followed by a barrier, so later work sees
// earlier writes in recording order.
class Encoder {
public:
    Encoder();
    Encoder(Encoder&&) noexcept;
    Encoder& operator=(Encoder&&) noexcept;
    ~Encoder();
    // Copies all of `src`'s words (at most `dst`'s) into `dst`.
    void copy(const Buf& src, const Buf& dst);
    // The same into `dst` from its word `dst_word` on (as many words as fit there).
    void copy_into(const Buf& src, const Buf& dst, std::size_t dst_word);
    // Copies `dst`'s length of words from `src`'s word `src_word` on (fewer where `src` ends).
    void copy_from(const Buf& src, std::size_t src_word, const Buf& dst);
    // Sets every byte of the buffer to 0.
    void clear(const Buf& buffer);
    CommandBuffer finish();

private:
    friend struct Access;
    std::shared_ptr<Core> core_;
    std::unique_ptr<vk::Kit> kit_;
};

using Rgb = std::array<float, 3>;
using Rgba8 = std::array<std::uint8_t, 4>;

class Gpu {
public:
    // Opens the render's device with the render's kernels.
    static std::expected<Gpu, base::ErrorCause> create(backend::Backends backends, const Options& options = Options::from_env());
    // The same with other kernel modules (the tests' own).
    static std::expected<Gpu, base::ErrorCause> create(backend::Backends backends,
                                                       std::span<const kernels::Module> modules, const Options& options);

    const std::string& adapter_name() const;
    std::string_view backend_name() const;
    AdapterType adapter_type() const;
    const Limits& limits() const;
    // The largest buffer a kernel may bind.
    std::uint64_t storage_limit() const;
    bool has_kernel(std::string_view name) const;
    // Whether the kernels read their fetched inputs through uniform texel buffers (a software
    // device) rather than storage buffers.
    bool texel_reads() const;
    // Whether the device was lost: nothing runs on it again.
    bool lost() const;

    Buf buffer(std::size_t n) const;
    Buf upload(std::span<const float> values) const;
    Buf upload(std::span<const std::uint32_t> words) const;

    Encoder encoder() const;
    // One dispatch; `buffers` in binding order, a null entry binds the 16-byte "dummy" buffer.
    // `features` gives each of the kernel's module features 1 (on) or 0 (the parameters turn
    // the step off): a software device then runs a pipeline with those steps compiled out,
    // made on first use and kept; others, and an empty list, run the full kernel.
    void run(Encoder& encoder, std::string_view kernel, std::span<const std::uint32_t> params,
             std::span<const Buf* const> buffers, std::array<std::uint32_t, 3> groups,
             std::span<const std::uint32_t> features = {}) const;
    void run(Encoder& encoder, std::string_view kernel, std::span<const std::uint32_t> params,
             std::initializer_list<const Buf*> buffers, std::array<std::uint32_t, 3> groups,
             std::span<const std::uint32_t> features = {}) const {
        run(encoder, kernel, params, std::span<const Buf* const>(buffers.begin(), buffers.size()), groups, features);
    }
    void submit(std::vector<CommandBuffer> buffers) const;
    // Waits until the submitted work is done (at once once the device is lost).
    void wait_idle() const;
    // Finishes and submits the encoder, then reads the first n words of the buffer back: as
    // floats, RGB triples (n a multiple of 3) or RGBA8 pixels. Zeros after a failure.
    template <class T>
    std::vector<T> finish_and_read(Encoder&& encoder, const Buf& buffer, std::size_t n) const;

    void pool(std::vector<Tracked> list) const;
    void trim(std::uint64_t limit) const;
    // Bytes and count of the pooled buffers now.
    std::pair<std::uint64_t, std::size_t> pooled() const;

private:
    friend struct Access;
    friend class ErrorScopes;
    friend class RenderScope;
    explicit Gpu(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
};

extern template std::vector<float> Gpu::finish_and_read<float>(Encoder&&, const Buf&, std::size_t) const;
extern template std::vector<Rgb> Gpu::finish_and_read<Rgb>(Encoder&&, const Buf&, std::size_t) const;
extern template std::vector<Rgba8> Gpu::finish_and_read<Rgba8>(Encoder&&, const Buf&, std::size_t) const;

// Out-of-memory, validation and internal scopes, open on this thread for one device.
class ErrorScopes {
public:
    static ErrorScopes push(const Gpu& gpu);
    ErrorScopes(ErrorScopes&& o) noexcept;
    ErrorScopes& operator=(ErrorScopes&&) = delete;
    ~ErrorScopes();
    // The first device error caught: out of memory first, then internal, then validation.
    std::optional<std::pair<std::string, FailureKind>> pop();

private:
    explicit ErrorScopes(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
};

// Marks this thread as inside a render: buffers given back wait for its next submission.
class RenderScope {
public:
    explicit RenderScope(const Gpu& gpu);
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;
    ~RenderScope();

private:
    std::shared_ptr<Core> core_;
};

// Workgroup counts of a 2-D kernel; a workgroup side of 0 throws std::logic_error.
std::array<std::uint32_t, 3> groups2(std::uint32_t width, std::uint32_t height, std::array<std::uint32_t, 2> size);

}  // namespace zorva::gpu::ctx
