#pragma once
// A persistent set of photo ids that some work has already looked at, kept in a small file
// of the library folder: a header (magic, version, tag) and 8-byte ids. New ids are
// appended; the file is rewritten whole (through a temporary file renamed over it) only
// when its header does not match, its tail is damaged or an id was removed. It saves itself
// when dropped.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"

namespace zorva::engine::faces_index {

// The largest file that is loaded.
inline constexpr std::uint64_t SCANNED_LIMIT = 64ull << 20;

class Scanned {
public:
    Scanned(std::array<char, 4> magic, std::string id) : magic_(magic), id_(std::move(id)) {}
    Scanned(Scanned&& other) noexcept;
    Scanned& operator=(Scanned&& other) noexcept;
    Scanned(const Scanned&) = delete;
    Scanned& operator=(const Scanned&) = delete;
    ~Scanned();

    // Saves (its error dropped), empties, then points at `path` and loads what it holds.
    void reset(std::optional<std::filesystem::path> path);
    void insert(catalog::model::PhotoId id);
    // Takes the id out; the file is rewritten without it at the next save.
    void remove(catalog::model::PhotoId id);
    bool contains(catalog::model::PhotoId id) const { return ids_.contains(id.value); }
    std::size_t size() const { return ids_.size(); }
    // The ids in the order they were first inserted or loaded.
    const std::vector<std::uint64_t>& list() const { return list_; }
    const std::optional<std::filesystem::path>& path() const { return path_; }
    // A save would write something.
    bool dirty() const { return !unsaved_.empty() || needs_rewrite_; }
    // Magic, version 1, the tag's length (16-bit) and its bytes.
    std::string header() const;
    // Appends what is new, or rewrites the file whole (synced, through a temporary file
    // renamed over it); the error text is "{path}: {system text}",
    // of the system error's kind. Without a path, drops what is unsaved and succeeds.
    std::expected<void, base::ErrorCause> save();

    // Called between the temporary file's write and its rename (tests stop there).
    std::function<void()> before_rename;

private:
    std::array<char, 4> magic_;
    std::string id_;
    std::optional<std::filesystem::path> path_;
    std::set<std::uint64_t> ids_;
    std::vector<std::uint64_t> list_;
    std::vector<std::uint64_t> unsaved_;
    bool appendable_ = false;
    bool needs_rewrite_ = false;
};

// Adds the bytes at the end of an existing file (never creating it); a failed write is cut
// back off, so no partial record stays. A missing file is not found.
std::expected<void, base::ErrorCause> append(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zorva::engine::faces_index
