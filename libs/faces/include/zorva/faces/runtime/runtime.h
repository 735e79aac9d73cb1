#pragma once
// The face recogniser: a recognition model loaded from its file and checked against its
// description, turning aligned face pictures into unit-length embeddings (in batches of 16
// when a device is attached), offering itself to a device and proving itself in a self-test.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/faces/manifest/manifest.h"
#include "zorva/faces/net/net.h"

namespace zorva::faces::runtime {

class RuntimeError {
public:
    enum class Reason : std::uint8_t { Load, Run, Plain };

    static RuntimeError load(std::string text) { return {Reason::Load, std::move(text)}; }
    static RuntimeError run(std::string text) { return {Reason::Run, std::move(text)}; }
    static RuntimeError plain(std::string text) { return {Reason::Plain, std::move(text)}; }

    Reason reason() const noexcept { return reason_; }
    const std::string& text() const noexcept { return text_; }
    base::ErrorKind kind() const noexcept;
    std::string message() const;

    friend bool operator==(const RuntimeError&, const RuntimeError&) = default;

private:
    RuntimeError(Reason reason, std::string text) : reason_(reason), text_(std::move(text)) {}
    Reason reason_;
    std::string text_;
};
static_assert(base::LibraryError<RuntimeError>);

// Finite, of Euclidean length 1.
using Embedding = std::vector<float>;
using EmbedResult = std::expected<Embedding, RuntimeError>;

struct SelfTest {
    bool ok = false;
    double load_ms = 0;
    double embed_ms = 0;  // the median of the three timed embeddings
    std::size_t dimension = 0;
    std::vector<std::pair<std::string, bool>> checks;
};
// {"ok", "loadMs", "embedMs", "dimension", "checks": [[name, passed], ...]}
std::string self_test_json(const SelfTest& t);

inline constexpr std::uint64_t MAX_MODEL_BYTES = 536'870'912;
inline constexpr std::size_t BATCH = 16;

// The self-test's two pictures, W × H packed RGB: seeded xorshift noise, and a gradient.
std::vector<std::uint8_t> noise_picture(std::size_t width, std::size_t height);
std::vector<std::uint8_t> gradient_picture(std::size_t width, std::size_t height);

class Embedder {
public:
    static std::expected<Embedder, RuntimeError> load(const std::filesystem::path& model, const manifest::ModelManifest& m);

    // The network input [1, 3, H, W] of a W × H face.
    std::expected<net::Tensor, RuntimeError> input(std::span<const std::uint8_t> face) const;
    // The raw output made unit length, after its sanity checks.
    EmbedResult unit(std::span<const float> raw) const;
    EmbedResult embed(std::span<const std::uint8_t> face) const;
    // One result per face, in order.
    std::vector<EmbedResult> embed_batch(std::span<const std::span<const std::uint8_t>> faces) const;
    std::expected<void, RuntimeError> accelerate(std::shared_ptr<net::Accelerator> device, bool timed) const;
    SelfTest self_test() const;

    const manifest::ModelManifest& description() const noexcept { return manifest_; }
    std::size_t width() const noexcept { return width_; }
    std::size_t height() const noexcept { return height_; }
    std::size_t dimension() const noexcept { return dimension_; }
    double load_ms() const noexcept { return load_ms_; }
    const net::Net& network() const noexcept { return *net_; }

private:
    Embedder(manifest::ModelManifest m, std::shared_ptr<net::Net> n, std::size_t w, std::size_t h, std::size_t dim, double ms)
        : manifest_(std::move(m)), net_(std::move(n)), width_(w), height_(h), dimension_(dim), load_ms_(ms) {}

    manifest::ModelManifest manifest_;
    std::shared_ptr<net::Net> net_;
    std::size_t width_, height_, dimension_;
    double load_ms_;
};

}  // namespace zorva::faces::runtime
