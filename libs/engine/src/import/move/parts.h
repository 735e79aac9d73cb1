#pragma once
// What the copy, placement and file helpers of the import's moves share.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zorva/engine/file_calls.h"
#include "zorva/fsx/io_error.h"

namespace zorva::engine::import_move::detail {

// A path as messages show it.
std::string shown(const std::filesystem::path& path);

// The system's error text alone ("No space left on device (os error 28)"); messages name the
// file themselves.
fsx::IoError os_error(int err);

// A heap buffer of CHUNK bytes, not cleared: only what a read fills is looked at.
std::unique_ptr<std::uint8_t[]> chunk();

// The folder holding an entry's name.
std::filesystem::path folder_of(const std::filesystem::path& path);

// Closes a descriptor of the table once.
class Held {
public:
    Held(const FileCalls& calls, int fd) : calls_(calls), fd_(fd) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();
    int get() const { return fd_; }
    // 0, or the errno of a failed close.
    int close();

private:
    const FileCalls& calls_;
    int fd_;
};

// Makes `folder` and its missing parents; the folders made, outermost first.
fsx::IoResult<std::vector<std::filesystem::path>> make_folders(const std::filesystem::path& folder,
                                                               const FileCalls& calls);

// Syncs `folder`, then the parent of every folder made (so that each made folder's entry is on
// the disk too).
fsx::IoResult<void> sync_new_entries(const std::filesystem::path& folder,
                                     const std::vector<std::filesystem::path>& made, const FileCalls& calls);

// The name candidates of `name`: itself, then "{stem}-{n}{ext}" for n = 1 ... MOST_SUFFIX.
class NameCandidates {
public:
    explicit NameCandidates(std::string name);
    // The next candidate, or false when all are used.
    bool next(std::string& into);

private:
    std::string name_, stem_, ext_;
    std::uint32_t n_ = 0;
};

}  // namespace zorva::engine::import_move::detail
