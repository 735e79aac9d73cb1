// Loading a recogniser: its description first, then the file read into one buffer of its
// exact size, the graph, and the checks of its input and output against the description.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/runtime/runtime.h"

namespace zorva::faces::runtime {
namespace loading {

// Errors made here carry the Load reason, which message() prefixes and kind() reports as
// Unsupported.
std::unexpected<RuntimeError> failed(std::string text) { return std::unexpected(RuntimeError::load(std::move(text))); }
std::string system_text(int err) { return std::system_category().message(err); }

// Closes the descriptor on every way out of read_model(). It must not be copied, since each copy
// would close the same descriptor.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct Bytes {
    std::unique_ptr<std::uint8_t[]> data;
    // The number of bytes really filled, which can be less than the allocation if the file ends
    // early.
    std::size_t size = 0;
};

// The file's bytes, in one buffer of its size (not zeroed first: the reads fill it).
std::expected<Bytes, RuntimeError> read_model(const std::filesystem::path& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return failed(system_text(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return failed(system_text(errno));
    // The sign is tested before the cast, as a negative size would turn into a huge unsigned one.
    // Checking here also bounds the allocation below.
    if (st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > MAX_MODEL_BYTES)
        return failed("the model file is empty or exceeds 512 MiB");
    const auto size = static_cast<std::size_t>(st.st_size);
    // The nothrow form returns null when memory runs out, so that case becomes a load error
    // instead of an exception.
    Bytes b{std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]), 0};
    if (!b.data) return failed("not enough memory for the model");
    // At most 16 MiB is asked for per call; a short read is normal and the loop carries on from
    // b.size.
    constexpr std::size_t CHUNK = std::size_t{1} << 24;
    while (b.size < size) {
        const ssize_t n = ::read(f.fd, b.data.get() + b.size, std::min(CHUNK, size - b.size));
        if (n < 0) {
            // A signal interrupted the read before it transferred anything, so it is simply tried
            // again.
            if (errno == EINTR) continue;
            return failed(system_text(errno));
        }
        // The file became shorter after fstat. The bytes read so far are returned, and graph::load
        // judges them.
        if (n == 0) break;
        b.size += static_cast<std::size_t>(n);
    }
    return b;
}

}  // namespace loading

base::ErrorKind RuntimeError::kind() const noexcept {
    switch (reason_) {
        case Reason::Load: return base::ErrorKind::Unsupported;
        case Reason::Run: return base::ErrorKind::Malformed;
        default: return base::ErrorKind::Invalid;
    }
}

std::string RuntimeError::message() const {
    switch (reason_) {
        case Reason::Load: return "the model could not be loaded: " + text_;
        case Reason::Run: return "the model failed while running: " + text_;
        default: return text_;
    }
}

// Goes from cheap checks to costly ones: the kind of model and its manifest before any file
// access, then the graph's declared input, then the network's computed output shape.
std::expected<Embedder, RuntimeError> Embedder::load(const std::filesystem::path& path, const manifest::ModelManifest& m) {
    const auto* embedding = std::get_if<manifest::Embedding>(&m.output);
    if (!embedding) return loading::failed("this is not a recognition model");
    const auto start = std::chrono::steady_clock::now();
    if (auto valid = manifest::validate(m); !valid) return loading::failed(valid.error().message());
    const std::size_t w = m.input.width, h = m.input.height, dim = embedding->dim;

    // Declared outside the block so that the graph outlives the file buffer. The buffer is freed
    // before the network is built, which keeps the two from sitting in memory together, and the
    // graph must therefore not point into it.
    std::optional<graph::Graph> g;
    {
        auto bytes = loading::read_model(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        auto loaded = graph::load(std::span<const std::uint8_t>(bytes->data.get(), bytes->size));
        if (!loaded) return loading::failed(loaded.error().message());
        g.emplace(std::move(*loaded));
    }  // the file's bytes go here
    if (g->inputs.empty()) return loading::failed("no input");
    const auto& dims = g->inputs.front().second;
    const std::uint64_t want[4] = {1, 3, h, w};
    bool fits = dims.size() == 4;
    // A declared dimension of 0 matches any size, so both [0, 3, 0, 0] and the exact shape pass;
    // the order is channels, height, width.
    for (std::size_t i = 0; fits && i < 4; ++i) fits = dims[i] == 0 || dims[i] == want[i];
    if (!fits) return loading::failed("the graph input differs from the manifest's [1,3,H,W]");

    auto n = net::Net::make(std::move(*g));
    if (!n) return loading::failed(n.error().message());
    // Asks for output shapes at the manifest's concrete size, which settles dimensions the graph
    // left open.
    auto outputs = n->validate_input({1, 3, h, w});
    if (!outputs) return loading::failed(outputs.error().message());
    // Needs exactly one output with a leading batch dimension of 1.
    bool one = outputs->size() == 1 && !outputs->front().empty() && outputs->front().front() == 1;
    if (one) {
        // Only the element count has to match, so for a dimension of 512 both [1, 512] and [1,
        // 512, 1, 1] are accepted.
        std::uint64_t product = 1;
        for (const std::size_t d : outputs->front()) {
            // Once zero, the product stays zero through the remaining dimensions. Testing d first
            // avoids dividing by zero.
            if (d != 0 && product > UINT64_MAX / d) product = 0;  // an overflow is no match
            product *= d;
        }
        one = product == dim;
    }
    if (!one) return loading::failed("the graph output differs from the manifest's embedding dimension");
    // Covers manifest validation, reading, parsing and building the network; self_test() reports
    // it as load_ms.
    const double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000.0;
    return Embedder(m, std::make_shared<net::Net>(std::move(*n)), w, h, dim, ms);
}

}  // namespace zorva::faces::runtime
