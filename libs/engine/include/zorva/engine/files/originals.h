#pragma once
// Every output the user places on disk is checked first: Kelvara Zorva never writes over an
// original, one of the two sidecar names of one (whether that sidecar is there yet or not),
// the library's own folder and files, or the settings folder; and it writes only regular
// files under names without control characters. A guard is built when an output batch
// starts and then only read, from any number of threads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zorva/engine/files/write_places.h"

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
    // The same, and no output into the library folder or the settings folder.
    OriginalGuard(const catalog::Catalog& catalog, std::optional<std::filesystem::path> library,
                  std::optional<std::filesystem::path> settings);
    OriginalGuard(const OriginalGuard&) = delete;
    OriginalGuard& operator=(const OriginalGuard&) = delete;

    // The photo file, and "stem.xmp" and "name.xmp" beside it with "xmp" in either case; a path
    // without a file name adds nothing.
    void add(std::string_view photo_path, std::string_view file_name);

    // None when a file may be written at the target, else the refusal.
    std::optional<std::string> check(std::string_view target) const;
    // The same without the library folder and the settings folder.
    std::optional<std::string> check_file(std::string_view target) const;
    // None when files may be written into the folder, else the refusal.
    std::optional<std::string> check_folder(std::string_view folder) const;
    // None when the folder may hold the smart previews: not a folder with originals in it, nor
    // the settings folder or the library folder outside its own "Smart Previews".
    std::optional<std::string> check_previews_folder(std::string_view folder) const;

private:
    struct Entry {
        std::string path;
        std::string label;
    };
    // Every entry by the identity (device, inode) of what its path reaches, the first one added
    // kept for each, listed on the first check after the last add that needs it.
    const std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t>& identities() const;

    ProtectedFolders folders_;
    std::vector<Entry> entries_;  // in the order added
    std::unordered_map<std::string, std::vector<std::size_t>> by_name_;  // lower-cased file name
    mutable std::mutex identities_lock_;
    mutable std::optional<std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t>> identities_;
};

}  // namespace zorva::engine::originals
