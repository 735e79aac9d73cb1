#pragma once
// Every output the user places on disk is checked against the library's photo files and
// their two sidecar names first: Kelvara Zorva never writes over an original. A guard is
// built when an output batch starts and then only read, from any number of threads.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine::originals {

// Shared between the writing threads by reference count, hence neither copied nor moved.
class OriginalGuard {
public:
    OriginalGuard() = default;
    // Every photo whose source is a file, virtual copies and trashed photos included.
    explicit OriginalGuard(const catalog::Catalog& catalog);
    OriginalGuard(const OriginalGuard&) = delete;
    OriginalGuard& operator=(const OriginalGuard&) = delete;

    // The photo file, "stem.xmp" and "name.xmp" beside it; a path without a file name adds nothing.
    void add(std::string_view photo_path, std::string_view file_name);

    // None when the target may be written, else the refusal. Nothing there: may be written.
    std::optional<std::string> check(std::string_view target) const;

private:
    struct Entry {
        std::string path;
        std::string label;
    };
    // The entries whose registered path is a symbolic link, listed on the first check after
    // the last add.
    const std::vector<Entry>& link_entries() const;

    std::unordered_map<std::string, std::vector<Entry>> by_name_;  // lower-cased file name
    mutable std::mutex links_lock_;
    mutable std::optional<std::vector<Entry>> links_;
};

}  // namespace zorva::engine::originals
