#pragma once
// Hooks for the tests of the device context. Each is inert until a test arms it; armed ones
// affect every device of the process, so tests that break a device run in a child.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zorva::gpu::testing {

// The next checked device call finds the device lost.
void lose_device();
// The next device buffer allocation fails for lack of device memory.
void inject_out_of_memory();
// The next checked device call reports this error.
void inject_validation_error(std::string text);
void inject_internal_error(std::string text);
// Read-backs get no mapping result while on.
void withhold_map_result(bool on);
// The next wait for submitted work finds it unfinished, done or not: a wait of 0 ms could
// find work a software device finished as it was submitted.
void withhold_next_work_result();
// New storage buffers are made unmapped, as on a device whose memory the host cannot see:
// uploads and read-backs then go through staging copies.
void force_staging(bool on);
// Devices made while on bind the parameter words as a storage buffer, as on a device whose
// uniform bindings are too small for them.
void force_storage_params(bool on);
// Devices made while on read every input from a storage buffer, as a device that is not a
// software one does.
void force_storage_reads(bool on);
// While on, every dispatch runs its kernel's full pipeline, as on a device that is not a
// software one, whatever features it names.
void run_full_kernels(bool on);
// Devices made from now on take each entry point's SPIR-V from `folder` where a device of any
// process compiled the same text before, and leave what they compile there: the compile is
// most of a device's creation, and the test programs make many. Kept through `reset`.
void keep_kernels_in(std::filesystem::path folder);
// The 60 s wait for submitted work and the 10 s wait for the mapping result.
void set_waits(std::chrono::milliseconds work, std::chrono::milliseconds map);
// Counts dispatches per kernel while on.
void count_dispatches(bool on);
std::uint64_t dispatches(std::string_view kernel);
// Bytes uploaded while counting.
std::uint64_t uploaded_bytes();
// Messages the validation layer sent since the process started.
std::uint64_t validation_messages();
// Called on the rendering thread as each stage of a device render ends, with the stage's
// label ("plan" … "histogram"), and on a denoise tile's thread as its GPU work starts, with
// "denoise tile"; it may throw, block or break the device. Empty disarms it.
void on_stage(std::function<void(std::string_view label)> hook);
// The face accelerator: bytes its caches may keep (768 MiB by default), and the largest
// workgroup count per axis it plans with (0: the device's).
void faces_resident_cap(std::uint64_t bytes);
void faces_workgroups(std::uint32_t count);
// The clock and the sleep of the face jobs' rests (empty: the steady clock and a real sleep).
void faces_clock(std::function<std::chrono::steady_clock::time_point()> now,
                 std::function<void(std::chrono::nanoseconds)> sleep);
// Disarms every hook (the counts stay).
void reset();

}  // namespace zorva::gpu::testing
