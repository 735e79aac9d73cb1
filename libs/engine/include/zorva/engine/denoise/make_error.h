#pragma once
// Why no denoised picture was made, and the graphics-card set-up markers a user may clear.

#include <filesystem>
#include <string>

#include "zorva/base/error.h"
#include "zorva/denoise_core/run/error.h"

namespace zorva::engine::denoise {

inline constexpr const char* GPU_SETUP_MARKER = "gpu-setup.marker";

class MakeError {
public:
    enum class Variant {
        Unsupported,  // the photo can never be denoised; asking again will not help
        Failed,       // reading, decoding, loading, running or saving failed
        Cancelled,
    };

    static MakeError unsupported(std::string text) {
        return {Variant::Unsupported, std::move(text), base::ErrorKind::Unsupported};
    }
    static MakeError failed(std::string text, base::ErrorKind kind = base::ErrorKind::Io) {
        return {Variant::Failed, std::move(text), kind};
    }
    static MakeError cancelled() { return {Variant::Cancelled, "", base::ErrorKind::Cancelled}; }
    // A cancelled run stays cancelled; any other run error fails with its display text.
    static MakeError from(const denoise_core::run::Error& error);

    Variant variant() const noexcept { return variant_; }
    const std::string& message() const noexcept { return text_; }
    base::ErrorKind kind() const noexcept { return kind_; }

    friend bool operator==(const MakeError&, const MakeError&) = default;

private:
    MakeError(Variant variant, std::string text, base::ErrorKind kind)
        : variant_(variant), text_(std::move(text)), kind_(kind) {}
    Variant variant_;
    std::string text_;
    base::ErrorKind kind_;
};

// Deletes the set-up marker of every installed model, so that a card refused after a set-up
// that never ended is tried again at the next load; failures are ignored.
void forget_gpu_set_ups(const std::filesystem::path& models_dir);

}  // namespace zorva::engine::denoise
