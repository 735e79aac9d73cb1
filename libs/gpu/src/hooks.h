#pragma once
// What the test hooks armed, as the device context reads it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorva::gpu::hooks {

enum class Injected : std::uint8_t { validation, internal };

bool take_lost();
bool take_out_of_memory();
std::optional<std::pair<Injected, std::string>> take_error();
bool map_withheld();
// The next wait for submitted work reports it unfinished (once).
bool take_work_withheld();
bool staging_forced();
bool storage_params_forced();
bool storage_reads_forced();
bool full_kernels();
// Where devices keep their entry points' SPIR-V, if anywhere.
std::optional<std::filesystem::path> kernel_folder();
std::chrono::milliseconds work_wait();
std::chrono::milliseconds map_wait();
void dispatched(std::string_view kernel);
void uploaded(std::uint64_t bytes);
void validation_message();
std::uint64_t faces_resident_cap();
std::uint32_t faces_workgroups();
std::chrono::steady_clock::time_point faces_now();
void faces_sleep(std::chrono::nanoseconds d);
// A render's stage has ended (the driver's marks).
void stage_done(std::string_view label);

}  // namespace zorva::gpu::hooks
