// Reading one folder's entries with their types, asking the system about an entry only when
// the listing gives no type. A folder of a million files costs one pass and keeps only the
// folders among them.

#include "zorva/ui/panels/left/subfolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "zorva/base/unicode.h"

namespace zorva::ui::panels::left {

namespace {

int open_folder_for_listing(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool is_folder_entry(int folder, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<Subfolder> list_subfolders(const std::string& path, OpenFolder open) {
    const int fd = (open ? open : open_folder_for_listing)(path.c_str());
    if (fd < 0) return {};
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    std::string prefix = path;
    if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
    struct Listed {
        std::string key;
        Subfolder folder;
    };
    std::vector<Listed> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;  // also "." and ".."
        if (!is_folder_entry(fd, *entry)) continue;
        const std::string_view raw(entry->d_name);
        std::string name = base::to_valid_utf8(raw);
        std::string key = base::to_lower(name);
        found.push_back({std::move(key), {std::move(name), prefix + std::string(raw)}});
    }
    ::closedir(dir);
    std::stable_sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) { return a.key < b.key; });
    std::vector<Subfolder> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.folder));
    return out;
}

}  // namespace zorva::ui::panels::left
