// Partial reads of raw files: which byte ranges a buffer (as long as the file, filled only
// where read) still needs so that the metadata-only decode and the embedded-preview search
// find everything, while the runs of raw sample data stay unread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::raw::sparse {

// Sorted, disjoint half-open byte ranges; touching ranges merge.
class Ranges {
public:
    using Range = std::pair<std::uint64_t, std::uint64_t>;

    void insert(std::uint64_t start, std::uint64_t end);
    void extend(std::span<const Range> ranges);
    Ranges minus(const Ranges& other) const;
    // Sum of the lengths, saturating.
    std::uint64_t total() const;
    // Whether one range covers all of [start, end).
    bool covers(std::uint64_t start, std::uint64_t end) const;
    bool empty() const { return items_.empty(); }
    const std::vector<Range>& items() const { return items_; }

    friend bool operator==(const Ranges&, const Ranges&) = default;

private:
    std::vector<Range> items_;
};

// The plan being built against what the caller has read.
class Want {
public:
    Want(const Ranges& read, std::uint64_t file_length) : read_(read), length_(file_length) {}

    // True when [start, end) (its end cut at the file length) is read; else its unread parts
    // join the plan.
    bool want(std::uint64_t start, std::uint64_t end);
    std::optional<Ranges> into_plan() &&;
    bool planned() const { return !plan_.empty(); }
    std::uint64_t file_length() const { return length_; }

private:
    Ranges plan_;
    const Ranges& read_;
    std::uint64_t length_;
};

// The buffer holds everything the metadata-only decode and the preview search need.
struct Complete {
    friend bool operator==(const Complete&, const Complete&) = default;
};
// Ranges to read next, none of them read yet; or complete.
using Step = std::variant<Ranges, Complete>;

// Why a file cannot be read in part; the caller reads it whole.
class PlanError {
public:
    explicit PlanError(std::string text) : text_(std::move(text)) {}
    // The file is still readable whole: a partial read is what is not offered.
    base::ErrorKind kind() const noexcept { return base::ErrorKind::Unsupported; }
    const std::string& message() const noexcept { return text_; }
    friend bool operator==(const PlanError&, const PlanError&) = default;

private:
    std::string text_;
};

static_assert(base::LibraryError<PlanError>);

std::expected<Step, PlanError> preview_plan(std::span<const std::uint8_t> buffer, std::uint64_t file_length,
                                            const Ranges& read);

// The header, IFDs and out-of-line values of a TIFF structure lying at `base` of the file
// (`bytes` start there), following `extra_tag` as a sub-IFD pointer too. Unread structure is
// wanted; the result holds what has been found so far.
std::expected<Ranges, PlanError> walk_tiff(Want& want, std::uint64_t base, std::span<const std::uint8_t> bytes,
                                           std::uint64_t length, std::optional<std::uint16_t> extra_tag);

}  // namespace zorva::raw::sparse
