/*
 * Turns an error's variant into the sentence a user reads, putting a fixed lead before the stored
 * text, except for a plain message and for cancellation, which ignores the text.
 */
#include "zorva/denoise_core/run/error.h"

namespace zorva::denoise_core::run {

std::string Error::message() const {
    switch (variant_) {
        case Variant::Message: return text_;
        case Variant::Output: return "the model gave " + text_;
        case Variant::Run: return "the model could not run: " + text_;
        case Variant::Load: return "the model could not be loaded: " + text_;
        case Variant::Cancelled: break;
    }
    return "cancelled";
}

}  // namespace zorva::denoise_core::run
