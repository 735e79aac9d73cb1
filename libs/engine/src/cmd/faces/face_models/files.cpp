// The bounded reader, the whole-file writer and the failure text every face-model step shares.

#include <fmt/format.h>

#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/fsx/read.h"
#include "zorva/fsx/safe_write.h"

namespace zorva::engine::cmd::face_models {

std::optional<std::string> read_capped(const std::filesystem::path& path, std::uint64_t cap) {
    auto bytes = fsx::read_regular(path, cap);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Synced before and after the rename: a crash never leaves an empty record in place of the
// old one (an empty "face-model.json" would drop the model from the list).
std::expected<void, EngineError> write_atomic(const std::filesystem::path& path, std::string_view bytes) {
    return write_atomic(path, bytes, fsx::FileCalls::system());
}

std::expected<void, EngineError> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                              const fsx::FileCalls& calls) {
    auto written = fsx::replace(path, bytes, fsx::Sync::Yes, calls);
    if (!written) return std::unexpected(fail("could not write " + path.string(), written.error()));
    return {};
}

EngineError fail(std::string_view context, const std::error_code& error) {
    std::string text = fmt::format("{}: {}", context, error.message());
    base::ErrorCause cause = base::ErrorCause::of_errno(error.value(), text);
    return EngineError(EngineError::Message{std::move(text)}).because(std::move(cause));
}

EngineError fail(std::string_view context, const fsx::IoError& error) {
    std::string text = fmt::format("{}: {}", context, error.message());
    base::ErrorCause cause{error.kind(), text};
    return EngineError(EngineError::Message{std::move(text)}).because(std::move(cause));
}

}  // namespace zorva::engine::cmd::face_models
