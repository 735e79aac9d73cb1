#pragma once
// The face networks' heavy work on a GPU device of its own ("zorva-faces"): single
// convolutions and whole compiled programs, as the face interpreter's accelerator. The device
// is made once per process on first use; its failures break this module alone (not the
// render's or the denoise device) for the rest of the run. Each call answers values, a
// decline (the CPU does the work) or a failure text (the network detaches the accelerator).

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/faces/net/accelerator.h"
#include "zorva/faces/net/program.h"

namespace zorva::gpu::faces {

struct Dev;
struct Resident;
struct Dispatch;
struct DeviceBuffer;

class FaceGpu final : public zorva::faces::net::Accelerator {
public:
    explicit FaceGpu(std::shared_ptr<const Dev> dev);
    ~FaceGpu() override;
    FaceGpu(const FaceGpu&) = delete;
    FaceGpu& operator=(const FaceGpu&) = delete;

    // "<adapter> (<backend>)"
    std::string device() const override;
    zorva::faces::net::ConvAnswer conv(const zorva::faces::net::ConvJob& job) override;
    zorva::faces::net::ProgramAnswer run_program(const zorva::faces::net::program::Program& program,
                                                 std::span<const std::span<const float>> inputs) override;

private:
    friend struct Access;
    std::shared_ptr<const Dev> dev_;
    std::mutex weights_lock_;
    std::map<std::uint64_t, std::shared_ptr<Resident>> weights_;
    std::mutex constants_lock_;
    std::map<std::uint64_t, std::shared_ptr<DeviceBuffer>> constants_;
    std::atomic<std::uint64_t> resident_{0};  // bytes kept in both maps, never lowered
};

// A new accelerator over the process's face device, or why there is none.
std::expected<std::shared_ptr<FaceGpu>, std::string> accelerator();

// The first reason the face device was broken for, or none.
std::optional<std::string> broken_reason();
void mark_broken(std::string_view text);

}  // namespace zorva::gpu::faces
