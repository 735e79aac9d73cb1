// The GPU context, buffers of tensor values and the host copies made from them.

#include "gpu/context.h"

#include <algorithm>

#include "storage.h"
#include "zorva/gpu/kernels.h"
#include "zorva/tensor/gpu.h"

namespace zorva::gpu::shaders {
// The extern is needed: a const at namespace scope would otherwise be private to this source file.
extern const std::string_view tensor_ops;
}

namespace zorva::tensor {
namespace detail {
namespace ctx = ::zorva::gpu::ctx;
namespace kernels = ::zorva::gpu::kernels;

namespace {

constexpr std::uint64_t MOST_GROUPS = 65535;

// Spreads a group count over two dimensions once it passes the limit of one. 100000 groups become
// 65535 × 2, more than were asked for, since the second dimension is rounded up.
std::array<std::uint32_t, 3> grid(std::uint64_t groups) {
    const std::uint64_t x = std::clamp<std::uint64_t>(groups, 1, MOST_GROUPS);
    return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>((groups + x - 1) / x), 1};
}

// Device errors of `body` (out of memory, a lost device, validation) become this thread's
// failure record rather than the device's notification, which would break the render's GPU.
template <class Body>
auto scoped(const ctx::Gpu& gpu, Body&& body) {
    // The scopes must be open before `body` runs and closed after it, or its errors would not be
    // caught here.
    auto scopes = ctx::ErrorScopes::push(gpu);
    auto result = body();
    if (auto e = scopes.pop()) ctx::fail(e->second, std::move(e->first));
    // Checked apart from the scopes, so that a loss they did not report is still recorded.
    if (gpu.lost()) ctx::fail(ctx::FailureKind::Fatal, "the device was lost");
    // Returned even after a failure, so a caller that keeps the result must ask ctx::failed()
    // first.
    return result;
}

}  // namespace

std::span<const kernels::Module> tensor_modules() {
    using kernels::Element;
    // Built once, on first use, and alive until the program ends, so the returned span stays
    // valid. The names listed here are the ones run() and run_per_group() are called with.
    static const std::vector<kernels::Module> modules{
        {"tensor",
         {{"a", Element::f32, true, true}, {"b", Element::f32, true, true}, {"c", Element::f32, true, true},
          {"dst", Element::f32, false}},
         {{"t_map"}, {"t_binary"}, {"t_matmul", 16, 16}, {"t_matmul4"}, {"t_softmax"}, {"t_norm"}, {"t_conv"},
          {"t_conv_t"}, {"t_resize"}},
         ::zorva::gpu::shaders::tensor_ops}};
    return modules;
}

// Counts work in invocations, 256 to a group and rounded up: 300 invocations take 2 groups.
// Kernels whose work is counted in groups go through run_per_group.
void GpuContext::run(std::string_view kernel, std::span<const std::uint32_t> params,
                     std::initializer_list<const ctx::Buf*> buffers, std::uint64_t invocations) const {
    if (invocations == 0) return;
    run_groups(kernel, params, buffers, grid((invocations + 255) / 256));
}

void GpuContext::run_per_group(std::string_view kernel, std::span<const std::uint32_t> params,
                               std::initializer_list<const ctx::Buf*> buffers, std::uint64_t groups) const {
    if (groups == 0) return;
    run_groups(kernel, params, buffers, grid(groups));
}

void GpuContext::run_groups(std::string_view kernel, std::span<const std::uint32_t> params,
                            std::initializer_list<const ctx::Buf*> buffers, std::array<std::uint32_t, 3> groups) const {
    // After a failure on this thread further kernels are skipped, leaving their outputs unwritten,
    // until take_device_error() collects the record. Callers get no error from here.
    if (ctx::failed()) return;
    scoped(gpu_, [&] {
        auto encoder = gpu_.encoder();
        gpu_.run(encoder, kernel, params, buffers, groups);
        std::vector<ctx::CommandBuffer> done;
        done.push_back(encoder.finish());
        gpu_.submit(std::move(done));
        // scoped() stores what its body returns, so the body has to return something.
        return true;
    });
}

std::vector<float> GpuContext::read(const ctx::Buf& buf, std::size_t n) const {
    if (n == 0) return {};
    return scoped(gpu_, [&] { return gpu_.finish_and_read<float>(gpu_.encoder(), buf, n); });
}

// The buffer holding a tensor's values on this device, uploading them if needed. The whole storage
// is uploaded, not just the view, so the tensor's offset and strides still apply to the buffer.
std::shared_ptr<const DeviceBuffer> buffer_of(const Tensor& t, const std::shared_ptr<const GpuContext>& context) {
    Storage& s = *t.storage();
    // Held through the upload, so two threads that first use one weight together upload it once.
    std::lock_guard g(s.lock);
    if (s.device && s.holder == context) return s.device;
    if (!s.host) {  // held by another device: through the host
        s.host = std::make_unique_for_overwrite<float[]>(std::max<std::size_t>(s.size, 1));
        const auto v = s.holder->read(s.device->buf(), s.size);
        std::copy(v.begin(), v.end(), s.host.get());
        s.ready.store(s.host.get(), std::memory_order_release);
    }
    // The new buffer replaces one on another device; the host copy stays and serves later reads.
    const ctx::Gpu& gpu = context->gpu();
    auto up = std::make_shared<const DeviceBuffer>(
        scoped(gpu, [&] { return gpu.upload(std::span<const float>(s.host.get(), s.size)); }));
    if (ctx::failed()) return up;  // a placeholder is not kept for the next use
    s.device = std::move(up);
    s.holder = context;
    return s.device;
}

// A tensor for a kernel to write into. It has no host copy; setting the holder with the buffer is
// what lets host_values() read it back later. A failed allocation shows only in this thread's
// failure record.
Tensor fresh(const Device& device, Shape shape) {
    auto s = std::make_shared<Storage>();
    s->size = element_count(shape);
    const ctx::Gpu& gpu = device.context->gpu();
    s->device = std::make_shared<const DeviceBuffer>(scoped(gpu, [&] { return gpu.buffer(s->size); }));
    s->holder = device.context;
    return Tensor::over(std::move(s), std::move(shape), device);
}

Tensor uploaded(std::vector<float> values, Shape shape, const Device& device) {
    const ctx::Gpu& gpu = device.context->gpu();
    auto buf = scoped(gpu, [&] { return gpu.upload(std::span<const float>(values)); });
    auto s = std::make_shared<Storage>();
    s->size = values.size();
    // When the upload fails the values are kept on the host instead, so they stay readable and
    // buffer_of() can try the upload again.
    if (ctx::failed()) {
        s->host = std::make_unique_for_overwrite<float[]>(std::max<std::size_t>(s->size, 1));
        std::copy(values.begin(), values.end(), s->host.get());
        // Relaxed order is enough because no other thread has seen this storage yet.
        s->ready.store(s->host.get(), std::memory_order_relaxed);
    } else {
        s->device = std::make_shared<const DeviceBuffer>(std::move(buf));
        s->holder = device.context;
    }
    return Tensor::over(std::move(s), std::move(shape), device);
}

// Takes the record away, which lets kernels run on this thread again.
std::optional<Error> take_device_error() {
    auto f = ctx::take_failure();
    if (!f) return std::nullopt;
    return Error{"the GPU device failed: " + f->message, true, f->kind == ctx::FailureKind::OutOfMemory};
}

// The floats are left undefined for the caller to fill. A size of 0 still allocates one float.
std::shared_ptr<Storage> Storage::on_host(std::size_t size) {
    auto s = std::make_shared<Storage>();
    s->size = size;
    s->host = std::make_unique_for_overwrite<float[]>(std::max<std::size_t>(size, 1));
    s->ready.store(s->host.get(), std::memory_order_relaxed);
    return s;
}

float* Storage::host_values() {
    // The fast path without the lock: acquire pairs with the release below, so a thread that sees
    // the pointer also sees the values copied behind it.
    if (float* p = ready.load(std::memory_order_acquire)) return p;
    std::lock_guard g(lock);
    // Asked again under the lock, because another thread may have made the copy in the meantime.
    if (!host) {
        host = std::make_unique_for_overwrite<float[]>(std::max<std::size_t>(size, 1));
        const auto v = holder->read(device->buf(), size);
        std::copy(v.begin(), v.end(), host.get());
    }
    ready.store(host.get(), std::memory_order_release);
    return host.get();
}

float* Storage::writable() {
    // Called before the lock is taken, since host_values() may take the same lock itself.
    float* values = host_values();
    std::lock_guard g(lock);
    // The caller is about to change the host values, so the device copy would go stale; without
    // it, the next buffer_of() uploads afresh.
    device.reset();
    holder.reset();
    return values;
}

}  // namespace detail

std::expected<Device, Error> gpu_device(const ::zorva::gpu::ctx::Options& options) {
    auto gpu = ::zorva::gpu::ctx::Gpu::create(::zorva::gpu::backend::BUILD_BACKENDS, detail::tensor_modules(), options);
    if (!gpu) return std::unexpected(message("no GPU device: " + gpu.error().message));
    Device d;
    d.kind = Device::Kind::gpu;
    // Devices compare equal by this pointer, so two calls give two different devices, and tensors
    // move between them through the host.
    d.context = std::make_shared<const detail::GpuContext>(std::move(*gpu));
    return d;
}

std::string device_name(const Device& device) {
    return device.is_gpu() ? device.context->gpu().adapter_name() : std::string("CPU");
}

std::size_t largest_buffer(const Device& device) {
    // The limit is in bytes and a value takes 4: 134217728 bytes hold 33554432 values. On the CPU,
    // −1 converts to the largest size_t.
    return device.is_gpu() ? static_cast<std::size_t>(device.context->gpu().storage_limit() / 4)
                           : static_cast<std::size_t>(-1);
}

std::optional<Error> take_device_error() { return detail::take_device_error(); }

}  // namespace zorva::tensor
