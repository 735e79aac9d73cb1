#pragma once
// The model's weights file (safetensors, 32-bit floats only): its header checked and kept as
// a table when opened, each tensor read from the file when a network asks for it. `Backend`
// is the weight source the networks' weight views read through.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/segment/error.h"
#include "zorva/tensor/weight_view.h"

namespace zorva::segment::weights {

// Header lengths above this are not a weights file.
inline constexpr std::uint64_t HEADER_LIMIT = 104'857'600;

struct Entry {
    std::vector<std::uint64_t> shape;
    std::uint64_t start = 0, end = 0;  // byte offsets into the data section, end excluded
    bool operator==(const Entry&) const = default;
};

using Entries = std::map<std::string, Entry>;

// The header's table: `header` is the JSON text, `path` the file's name for messages, and
// `file_length` bounds every tensor (data begins after the header and its 8-byte length).
std::expected<Entries, Error> parse_header(std::string_view header, const std::string& path,
                                           std::uint64_t file_length);

class Weights {
public:
    // Opens and checks the file; the file stays open as long as the Weights lives.
    static std::expected<std::shared_ptr<const Weights>, Error> open(const std::filesystem::path& path);
    ~Weights();
    Weights(const Weights&) = delete;
    Weights& operator=(const Weights&) = delete;

    const Entries& entries() const noexcept { return entries_; }
    std::uint64_t data_start() const noexcept { return data_start_; }
    // The stored bytes of `name` as floats (one read of the file, under the lock).
    std::expected<std::vector<float>, Error> read(std::string_view name) const;

private:
    Weights(int fd, Entries entries, std::uint64_t data_start);

    int fd_;
    Entries entries_;
    std::uint64_t data_start_;
    mutable std::mutex lock_;  // one seek-and-read at a time
};

class Backend final : public tensor::WeightSource {
public:
    explicit Backend(std::shared_ptr<const Weights> weights) : weights_(std::move(weights)) {}

    bool contains_tensor(std::string_view name) const override;
    std::expected<tensor::Tensor, tensor::Error> get(const tensor::Shape& shape, std::string_view name,
                                                     tensor::Init init, tensor::DType dtype,
                                                     tensor::Device device) const override;
    std::expected<tensor::Tensor, tensor::Error> get_unchecked(std::string_view name, tensor::DType dtype,
                                                               tensor::Device device) const override;

private:
    std::shared_ptr<const Weights> weights_;
};

}  // namespace zorva::segment::weights
