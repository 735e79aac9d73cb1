// The fixed request and answer between the caller and the helper, one socket message each.
// The file's bytes lie at the start of the helper's input memory, the samples at the start of
// its output memory.
#pragma once

#include <cstdint>
#include <type_traits>

#include "libraw_facts.h"

namespace zorva::raw::rawd::wire {

inline constexpr std::uint32_t MAGIC = 0x7a726431;  // "zrd1"
// The helper's descriptors, as the caller places them.
inline constexpr int SOCKET_FD = 3, INPUT_FD = 4, OUTPUT_FD = 5;

inline constexpr std::uint32_t DECODE = 1;  // else a TestRequest

struct Request {
    std::uint32_t magic = MAGIC;
    std::uint32_t kind = DECODE;
    std::uint64_t file_size = 0;
    std::uint64_t max_bytes = 0;
    std::uint32_t format = 0;
    std::uint32_t metadata_only = 0;
    std::uint64_t address_space = 0;  // Limits::address_space
    std::uint32_t cpu_seconds = 0;
    std::uint32_t reserved = 0;
    std::uint64_t amount = 0;  // test requests
};

struct Answer {
    std::uint32_t magic = MAGIC;
    std::uint32_t ok = 0;
    std::uint32_t error_kind = 0;  // RawError::Kind
    std::uint32_t reserved = 0;
    char detail[512] = {};
    std::uint64_t samples = 0;  // 16-bit values in the output memory
    libraw::Facts facts;
};

static_assert(std::is_trivially_copyable_v<Request> && std::is_trivially_copyable_v<Answer>);

}  // namespace zorva::raw::rawd::wire
