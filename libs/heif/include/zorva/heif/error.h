// Errors of the HEIF library, and the errors of its item reader and picture decoder (the
// "facility"), which `err` turns into library errors.
#pragma once

#include <cstdint>
#include <string>

#include "zorva/base/error.h"

namespace zorva::heif {

class Error {
public:
    enum class Kind : std::uint8_t { Unsupported = 0, TooLarge = 1, Malformed = 2, Internal = 3 };

    static Error unsupported(std::string reason) { return {Kind::Unsupported, std::move(reason)}; }
    static Error too_large(std::string message) { return {Kind::TooLarge, std::move(message)}; }
    static Error malformed(std::string message) { return {Kind::Malformed, std::move(message)}; }
    // An exception met at the library's entry (GUARD_TEXT): out of memory, or a fault.
    static Error guard(base::ErrorKind kind);

    Kind reason() const noexcept { return reason_; }
    base::ErrorKind kind() const noexcept;
    // A fixed reason for Unsupported, a built message otherwise.
    const std::string& message() const noexcept { return text_; }

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(Kind reason, std::string text) : reason_(reason), text_(std::move(text)) {}

    Kind reason_ = Kind::Malformed;
    std::string text_;
};

static_assert(base::LibraryError<Error>);

// Fixed texts of this library.
inline constexpr const char* SEQUENCE_REASON = "this file holds an image sequence; only HEIF still images can be opened";
inline constexpr const char* NOT_HEVC_REASON = "the image is an overlay, an identity derivation or not HEVC-coded";
inline constexpr const char* ALPHA_SIZE_REASON = "an alpha image of a different size than the picture";
inline constexpr const char* CHROMA_REASON =
    "4:2:2 and 4:4:4 HEIF images (as some Canon and Sony cameras write) can't be decoded yet";
inline constexpr const char* GUARD_TEXT = "the HEIF decoder failed on this file";
inline constexpr const char* CLAP_TEXT = "clap selects an impossible rectangle";

// An error of the item reader or the HEVC decoder: a kind and the detail put into its text.
class FacilityError {
public:
    enum class Kind : std::uint8_t {
        Truncated,         // "truncated file: ran out of bytes reading {}"
        Malformed,         // "malformed file: {}"
        Unsupported,       // "unsupported: {}"
        BoxMissing,        // "required box `{}` is missing"
        ItemMissing,       // "item {} is referenced but not present"
        Absent,            // "the bitstream names a {} that the file does not carry"
        DerivationLoop,    // "item {}, derives from itself, directly or indirectly"
        PixelLimit,        // "image would be {} pixels, above the {} pixel limit"
        ImplausibleSize,   // "box `{}` declares an implausible size of {} bytes"
        Io,                // "i/o error: {}"
    };
    static FacilityError truncated(std::string what) { return {Kind::Truncated, std::move(what), {}}; }
    static FacilityError malformed(std::string what) { return {Kind::Malformed, std::move(what), {}}; }
    static FacilityError unsupported(std::string reason) { return {Kind::Unsupported, std::move(reason), {}}; }
    static FacilityError box_missing(std::string box) { return {Kind::BoxMissing, std::move(box), {}}; }
    static FacilityError item_missing(std::uint32_t id) { return {Kind::ItemMissing, std::to_string(id), {}}; }
    static FacilityError pixel_limit(std::uint64_t pixels, std::uint64_t limit) {
        return {Kind::PixelLimit, std::to_string(pixels), std::to_string(limit)};
    }
    static FacilityError implausible(std::string box, std::uint64_t size) {
        return {Kind::ImplausibleSize, std::move(box), std::to_string(size)};
    }

    Kind reason() const noexcept { return reason_; }
    const std::string& detail() const noexcept { return detail_; }
    base::ErrorKind kind() const noexcept;
    std::string message() const;
    friend bool operator==(const FacilityError&, const FacilityError&) = default;

private:
    FacilityError(Kind reason, std::string detail, std::string detail2)
        : reason_(reason), detail_(std::move(detail)), detail2_(std::move(detail2)) {}

    Kind reason_ = Kind::Malformed;
    std::string detail_;
    std::string detail2_;  // the second number of PixelLimit and ImplausibleSize
};

static_assert(base::LibraryError<FacilityError>);

// The library error of a facility error: unsupported keeps its bare reason, a missing hvcC
// is the not-HEVC reason, size kinds are TooLarge, the rest Malformed with the full text.
Error err(const FacilityError& e);

// The two failures this library raises in the facility's kinds, already through `err`.
Error zero_dimension();
Error pixel_limit(std::uint64_t pixels, std::uint64_t limit);

}  // namespace zorva::heif
