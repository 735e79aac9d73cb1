// libtiff over bytes in memory: opened with a cap on its single allocations and with error
// and warning handlers of this open only (no global state), read whole into one buffer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zorva/codecs/error.h"

typedef struct tiff TIFF;

namespace zorva::codecs::tiff_codec {

// What the image's rows hold.
struct RowLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t samples = 1;  // per pixel
    std::uint32_t bits = 8;     // per sample
    bool planar = false;
};

class Reader {
public:
    // Errors carry libtiff's first error text.
    static std::expected<Reader, std::string> open(std::span<const std::uint8_t> bytes, std::uint64_t max_alloc);
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) = delete;
    ~Reader();

    TIFF* handle() const noexcept { return tif_; }

    // The first image, strips or tiles put together: plane after plane when planar, each
    // row starting on a byte. Errors: more than `max_result` bytes, libtiff's error text.
    std::expected<std::vector<std::uint8_t>, Error> read_image(const RowLayout& layout, std::uint64_t max_result,
                                                               std::uint64_t max_alloc);

    struct State;

private:
    Reader() = default;
    std::unique_ptr<State> state_;
    TIFF* tif_ = nullptr;

    std::string failure(const char* what) const;
};

}  // namespace zorva::codecs::tiff_codec
