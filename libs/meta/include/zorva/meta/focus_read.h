#pragma once
// A file's focus point read through positional reads of as few bytes as possible: the
// first 32 KiB, then only the 4 KiB pages that hold the TIFF directories and maker-note
// entries needed, never more than 2 MiB and twelve fetch passes in all. The caller opens
// the file and passes its length and a read operation; nothing else is touched.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/base/error.h"

#include "zorva/meta/focus.h"
#include "zorva/tiff/value.h"

namespace zorva::meta::focus_read {

inline constexpr std::uint64_t HEAD_BYTES = 32768;
inline constexpr std::uint64_t BUDGET_BYTES = 2097152;
inline constexpr std::uint64_t MAX_TIFF_FILE = 1073741824;
inline constexpr std::uint32_t MAX_JPEG_MARKERS = 1024;
inline constexpr std::uint64_t PAGE_BYTES = 4096;
inline constexpr std::uint32_t MAX_DIRECTORY_ENTRIES = 8192;
inline constexpr std::uint32_t MAX_FETCH_PASSES = 12;
inline constexpr std::uint64_t HEADER_WINDOW = 12;

// The stop of a read that would go over the budget.
struct OverBudget {
    std::string message() const { return "focus data larger than a header"; }
    std::string debug() const { return "OverBudget"; }
    friend bool operator==(const OverBudget&, const OverBudget&) = default;
};

// An input/output error of the general kind: the caller's read failure, or the budget stop.
class IoError {
public:
    IoError(std::string message, std::optional<OverBudget> over_budget = std::nullopt)
        : message_(std::move(message)), over_budget_(over_budget) {}

    static IoError budget() { return IoError{OverBudget{}.message(), OverBudget{}}; }

    const std::string& message() const noexcept { return message_; }
    const std::optional<OverBudget>& over_budget() const noexcept { return over_budget_; }
    base::ErrorKind kind() const noexcept { return over_budget_ ? base::ErrorKind::TooLarge : base::ErrorKind::Io; }

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    std::string message_;
    std::optional<OverBudget> over_budget_;
};

static_assert(base::LibraryError<IoError>);

// Fills all of `out` from the file at `offset`, or fails.
using ReadAt = std::function<std::expected<void, IoError>(std::uint64_t offset, std::span<std::uint8_t> out)>;

class Reader {
public:
    Reader(std::uint64_t length, ReadAt read) : read_(std::move(read)), length_(length) {}

    // The bytes of [start, min(end, length)); OverBudget when they would pass the budget.
    std::expected<std::vector<std::uint8_t>, IoError> fetch(std::uint64_t start, std::uint64_t end);
    std::uint64_t length() const { return length_; }
    std::uint64_t fetched() const { return fetched_; }

private:
    ReadAt read_;
    std::uint64_t length_ = 0;
    std::uint64_t fetched_ = 0;
};

using Range = std::pair<std::uint64_t, std::uint64_t>;  // [start, end)

// The ranges copied into the image: sorted, none overlapping or touching.
class Loaded {
public:
    void insert(std::uint64_t start, std::uint64_t end);
    // True when one range holds all of [start, end).
    bool contains(std::uint64_t start, std::uint64_t end) const;
    const std::vector<Range>& ranges() const { return ranges_; }

private:
    std::vector<Range> ranges_;
};

struct TableEntry {
    std::uint64_t start = 0;  // the entry's data in the file
    std::uint64_t end = 0;
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    friend bool operator==(const TableEntry&, const TableEntry&) = default;
};

// What one pass asks for, over the image as loaded so far.
class Want {
public:
    Want(std::span<const std::uint8_t> image, const Loaded& loaded, tiff::ByteOrder order)
        : image_(image), loaded_(loaded), order_(order) {}

    // True when the range is present (or empty); else it is recorded as wanted.
    bool want(std::uint64_t start, std::uint64_t end);
    // The directory's entries, or none (pending) while bytes of it are missing.
    std::optional<std::vector<TableEntry>> table(std::uint64_t offset);
    const std::vector<Range>& wanted() const { return wanted_; }

private:
    std::span<const std::uint8_t> image_;
    const Loaded& loaded_;
    tiff::ByteOrder order_;
    std::vector<Range> wanted_;
};

struct HeaderRead {
    std::optional<focus::FocusPoint> focus;
    std::uint64_t bytes_read = 0;
};

// The focus point of a JPEG or TIFF-based file. Going over the budget is no focus point,
// not an error; any other read failure is returned.
std::expected<HeaderRead, IoError> read_header(std::uint64_t length, const ReadAt& read);

}  // namespace zorva::meta::focus_read
