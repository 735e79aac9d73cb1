#pragma once
// The values behind tensors: host memory, a GPU device's buffer, or both. Values never change
// once made, so either copy is made from the other when first asked for and then kept (a
// weight is uploaded once; a GPU result read by a CPU kernel is read back once).

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace zorva::tensor::detail {

class GpuContext;
class DeviceBuffer;

struct Storage {
    std::size_t size = 0;  // floats
    std::mutex lock;
    std::unique_ptr<float[]> host;
    // host.get() once the host copy exists: the CPU kernels' reads take no lock.
    std::atomic<float*> ready{nullptr};
    // The buffer on `holder`'s device.
    std::shared_ptr<const DeviceBuffer> device;
    std::shared_ptr<const GpuContext> holder;

    static std::shared_ptr<Storage> on_host(std::size_t size);

    // The host values, read back from the device first when only it holds them.
    float* host_values();
    // For a kernel writing fresh values on the host: any device copy is dropped.
    float* writable();
};

}  // namespace zorva::tensor::detail
