#pragma once
// The subfolders of a folder on disk, as the Local tree lists them: folders only (links are
// never followed, so no loop can form), no names starting with ".", sorted by lower-cased
// name with equal ones in the order the system gave them. Blocking: run it off the UI thread.

#include <string>
#include <string_view>
#include <vector>

namespace zorva::ui::panels::left {

struct Subfolder {
    std::string name;  // decoded leniently, for showing
    std::string path;  // the folder's path and the name's own bytes
    friend bool operator==(const Subfolder&, const Subfolder&) = default;
};

// Opens a folder for reading: a descriptor, or -1 with errno set.
using OpenFolder = int (*)(const char* path);

// Empty when the folder cannot be read; entries that cannot be read are skipped.
std::vector<Subfolder> list_subfolders(const std::string& path, OpenFolder open = nullptr);

}  // namespace zorva::ui::panels::left
