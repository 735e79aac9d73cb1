#pragma once
// Why a denoised picture could not be written or read: the system refused a read or a write,
// the file (or the picture handed in) is not usable, or it was made for another product key.

#include <string>
#include <string_view>

#include "zorva/base/error.h"

namespace zorva::denoise_core::product {

class ProductError {
public:
    enum class Variant { Io, Invalid, OutOfDate };

    // `text` is the system's message.
    static ProductError io(std::string text, base::ErrorKind kind = base::ErrorKind::Io);
    static ProductError io_errno(int err);
    // `kind` tells a damaged file from a refused size or missing memory.
    static ProductError invalid(std::string text, base::ErrorKind kind = base::ErrorKind::Corrupt);
    static ProductError out_of_date();
    // "not enough memory for the denoised picture"
    static ProductError no_memory();

    Variant variant() const noexcept { return variant_; }
    // The message carried, without the display's lead ("" when out of date).
    const std::string& text() const noexcept { return text_; }
    base::ErrorKind kind() const noexcept { return kind_; }
    // "the denoised picture could not be read or written: …", "not a usable denoised picture: …"
    // or "the denoised picture is out of date".
    std::string message() const;

    friend bool operator==(const ProductError&, const ProductError&) = default;

private:
    ProductError(Variant variant, std::string text, base::ErrorKind kind)
        : variant_(variant), text_(std::move(text)), kind_(kind) {}

    Variant variant_;
    std::string text_;
    base::ErrorKind kind_;
};

static_assert(base::LibraryError<ProductError>);

}  // namespace zorva::denoise_core::product
