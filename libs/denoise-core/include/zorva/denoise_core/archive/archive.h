#pragma once
// One named file taken out of a zip archive, under hard limits: only the end record, the
// central directory and that file's data are read; stored and deflated files only, no
// encryption, no zip64. Nothing is written before the data has passed its size and CRC-32.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "zorva/base/error.h"

namespace zorva::denoise_core::archive {

inline constexpr std::uint64_t MAX_DIRECTORY = std::uint64_t{1} << 20;
// The largest compressed and extracted size, whatever limit the caller gives.
inline constexpr std::uint64_t MAX_FILE = std::uint64_t{256} << 20;

class ArchiveError {
public:
    enum class Variant {
        Io,       // "the archive could not be read: …" (reading it, or writing the file out)
        Invalid,  // "not a usable archive: …"
        Missing,  // "the archive has no file called `…`"
    };

    static ArchiveError io(std::string system_text, base::ErrorKind kind = base::ErrorKind::Io) {
        return {Variant::Io, std::move(system_text), kind};
    }
    static ArchiveError invalid(std::string text, base::ErrorKind kind = base::ErrorKind::Malformed) {
        return {Variant::Invalid, std::move(text), kind};
    }
    static ArchiveError missing(std::string name) { return {Variant::Missing, std::move(name), base::ErrorKind::NotFound}; }

    Variant variant() const noexcept { return variant_; }
    // The system's text, the refusal, or the wanted name.
    const std::string& text() const noexcept { return text_; }
    base::ErrorKind kind() const noexcept { return kind_; }
    std::string message() const;

    friend bool operator==(const ArchiveError&, const ArchiveError&) = default;

private:
    ArchiveError(Variant variant, std::string text, base::ErrorKind kind)
        : variant_(variant), text_(std::move(text)), kind_(kind) {}

    Variant variant_;
    std::string text_;
    base::ErrorKind kind_;
};

static_assert(base::LibraryError<ArchiveError>);

// The Invalid refusal carrying `message`.
ArchiveError format(std::string message);

// The archive's bytes by offset.
class Source {
public:
    virtual ~Source() = default;
    virtual std::expected<std::uint64_t, ArchiveError> size() = 0;
    // Exactly `into.size()` bytes at `offset`; a read that ends early is Io.
    virtual std::expected<void, ArchiveError> read(std::uint64_t offset, std::span<char> into) = 0;
};

// Writes the file named `wanted` (or ending in "/" and that name) to `destination`, through
// "{destination stem}.part" renamed over it, and answers the bytes written. `limit` bounds
// both of its sizes.
std::expected<std::uint64_t, ArchiveError> extract(const std::filesystem::path& archive, std::string_view wanted,
                                                   const std::filesystem::path& destination, std::uint64_t limit);
// The same over any source of the archive's bytes.
std::expected<std::uint64_t, ArchiveError> extract_from(Source& archive, std::string_view wanted,
                                                        const std::filesystem::path& destination, std::uint64_t limit);

}  // namespace zorva::denoise_core::archive
