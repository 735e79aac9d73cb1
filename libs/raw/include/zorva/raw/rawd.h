// The helper process that runs LibRaw (program zorva-rawd). A maker's raw file is decoded in
// a process of its own, started from its program image (never a fork of ours): the file's bytes
// and the decoded samples travel in anonymous shared memory, a small fixed request and answer
// over a socket pair. The helper opens no file and no connection; it runs under an address-space
// and a processor-time limit, and the caller ends it (by its process id) when it takes too long.
// A helper that dies, by a crash or a limit, costs an error on that one file.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zorva/raw/raw_image.h"

namespace zorva::raw::rawd {

struct Limits {
    // Wall-clock time for one file, enforced by the caller.
    std::chrono::milliseconds timeout{60'000};
    // Processor time for one file, all the helper's threads together.
    std::uint32_t cpu_seconds = 120;
    // Address space beyond the file, its samples and the caller's memory allowance: the
    // program, its libraries, threads and LibRaw's own tables.
    std::uint64_t address_space = std::uint64_t{2} << 30;
};

struct PoolOptions {
    std::filesystem::path program;  // the helper program
    Limits limits;
    // Helpers kept waiting for the next file; more run while more callers decode at once.
    std::size_t keep_warm = 4;
    // Lets the helpers answer the test requests below; never set outside tests.
    bool test_requests = false;
};

// Requests that only a test pool's helpers answer: Sleep (`amount` milliseconds) and Allocate
// (`amount` bytes, each page touched), for the limits no known file trips.
enum class TestRequest : std::uint32_t { Sleep = 101, Allocate = 103 };

class Pool {
public:
    explicit Pool(PoolOptions options);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // libraw::decode in a helper: the same image or the same error, or the helper's fate as an
    // error (a crash is Corrupt and names the signal; time and memory are Limit).
    std::expected<RawImage, RawError> decode(std::span<const std::uint8_t> bytes, bool metadata_only,
                                             RawFormat format, std::uint64_t max_bytes);

    std::expected<void, RawError> test_request(TestRequest kind, std::uint64_t amount, std::uint64_t max_bytes = 0);

    // Process ids of the helpers waiting now.
    std::vector<int> idle_helpers() const;

    // The program's pool, its helper found by locate().
    static Pool& shared();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The helper program: beside the running executable, else (tests and tools run from the build
// tree) where the build puts it.
std::optional<std::filesystem::path> locate();

// The helper's main: serves requests on its descriptors 3 (socket), 4 (file bytes) and 5
// (samples) until the socket closes.
int serve(int argc, char** argv);

}  // namespace zorva::raw::rawd
