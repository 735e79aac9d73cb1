/*
 * Builds the errors of denoised pictures and words them for the user. Each factory fixes a
 * variant, which picks the opening of the message, and a kind, which callers can test without
 * reading the text.
 */
#include "zorva/denoise_core/product/error.h"

#include <cstring>

namespace zorva::denoise_core::product {

ProductError ProductError::io(std::string text, base::ErrorKind kind) { return {Variant::Io, std::move(text), kind}; }

ProductError ProductError::io_errno(int err) { return io(std::strerror(err), base::kind_of_errno(err)); }

ProductError ProductError::invalid(std::string text, base::ErrorKind kind) {
    return {Variant::Invalid, std::move(text), kind};
}

// A picture made for other settings is, for its reader, no picture at all.
ProductError ProductError::out_of_date() { return {Variant::OutOfDate, "", base::ErrorKind::NotFound}; }

// The variant is Invalid but the kind is TooLarge, so the message opens with "not a usable
// denoised picture".
ProductError ProductError::no_memory() {
    return invalid("not enough memory for the denoised picture", base::ErrorKind::TooLarge);
}

std::string ProductError::message() const {
    switch (variant_) {
        case Variant::Io: return "the denoised picture could not be read or written: " + text_;
        case Variant::Invalid: return "not a usable denoised picture: " + text_;
        case Variant::OutOfDate: break;
    }
    return "the denoised picture is out of date";
}

}  // namespace zorva::denoise_core::product
