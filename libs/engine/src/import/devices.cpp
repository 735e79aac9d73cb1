/*
 * Finds the volumes that hold a DCIM folder and describes each as a device. Folders under which
 * volumes are mounted are listed into candidates, each candidate is probed for DCIM, and those
 * that have one become the result. A full scan shares a cache of probe results, guarded by its own
 * lock, while a lookup for given paths works out their volumes from the text of the paths and
 * probes them without the cache. The mount-table check stands apart and answers whether a path is
 * itself a mount point.
 */
#include "zorva/engine/import/devices.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "zorva/base/unicode.h"

namespace zorva::engine::devices {

namespace fs = std::filesystem;

// Tries the two usual spellings directly, then lists the folder to catch mixed case such as
// "Dcim". A folder that can't be read gives nullopt, the same answer as one without DCIM.
std::optional<fs::path> dcim_in(const fs::path& folder) {
    std::error_code ec;
    for (const char* name : {"DCIM", "dcim"})
        if (fs::is_directory(folder / name, ec)) return folder / name;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto name = it->path().filename().native();
        if (name.size() != 4) continue;
        bool dcim = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = name[i];
            // Folds ASCII letters alone, independent of the locale: 'D' is 68, and 68 - 65 + 97
            // gives 100, 'd'.
            const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            dcim = dcim && lower == "dcim"[i];
        }
        std::error_code kind;
        if (dcim && it->is_directory(kind)) return it->path();
    }
    return std::nullopt;
}

namespace {

// Mount points are written with space, tab, newline and backslash as octal escapes.
std::string unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The backslash and its three digits must all lie inside the field. A backslash without a
        // valid escape after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto d = field.substr(i + 1, 3);
            // The first digit stops at 3 so that the value fits one byte: 377 gives 3*64 + 7*8 + 7
            // = 255. A space arrives as \040, which gives 4*8 = 32.
            if (d.size() == 3 && d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' &&
                d[2] <= '7') {
                out += char((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

}  // namespace

// Compares text against a mount table passed in by the caller, so it doesn't touch the file
// system. Symbolic links in the path are therefore not resolved: a link to a mount point is not a
// match.
bool is_mount_point(const fs::path& path, std::string_view mountinfo) {
    if (!path.has_relative_path()) return true;  // the root itself
    const auto wanted = path.lexically_normal().native();
    // lexically_normal keeps a trailing slash, but the table writes mount points without one, so
    // "/media/card/" has to become "/media/card" to match.
    const auto trimmed = wanted.size() > 1 && wanted.back() == '/' ? wanted.substr(0, wanted.size() - 1) : wanted;
    while (!mountinfo.empty()) {
        const auto end = mountinfo.find('\n');
        const auto line = mountinfo.substr(0, end);
        // Steps past this line before it is parsed, so that the continue below can't loop on the
        // same line. A last line without a newline leaves an empty view, which ends the loop.
        mountinfo = end == std::string_view::npos ? std::string_view{} : mountinfo.substr(end + 1);
        // id, parent, major:minor, root, mount point, ...
        std::size_t start = 0;
        // Skipping four spaces leaves start on the fifth field. In "36 35 8:1 / /media/card rw" it
        // moves through 3, 6, 10 and 12, where "/media/card" begins. A line with too few fields
        // ends at npos and is passed over.
        for (int field = 0; field < 4 && start != std::string_view::npos; ++field) {
            start = line.find(' ', start);
            if (start != std::string_view::npos) ++start;
        }
        if (start == std::string_view::npos) continue;
        const auto stop = line.find(' ', start);
        if (unescape(line.substr(start, stop == std::string_view::npos ? line.npos : stop - start)) == trimmed)
            return true;
    }
    return false;
}

// If the table can't be opened the text is empty, and the answer is false for any path below the
// root.
bool is_whole_drive(const fs::path& path) {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return is_mount_point(path, text);
}

namespace {

// Names from the system may hold any bytes; they travel as well-formed text.
std::string text_of(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// The account's name, as the desktop's mount helpers name its folder of volumes.
std::string user_name() {
    // getpwuid returns a pointer to storage the C library may reuse, so the name is copied into a
    // string here. An account without an entry gives an empty name, and mount_parents then has no
    // folders to offer.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) return entry->pw_name;
    return {};
}

}  // namespace

MountCache& mount_cache() {
    // Allocated once and never freed, so a thread still scanning while the process exits doesn't
    // meet a destroyed lock.
    static auto* cache = new MountCache;
    return *cache;
}

// When the variable is set it replaces the two standard folders completely. It is split at colons
// with empty parts kept: "/a::/b" gives "/a", an empty path and "/b", so callers must cope with
// empty entries.
std::vector<fs::path> mount_parents() {
    const char* roots = std::getenv("ZORVA_DEVICE_ROOTS");
    if (!roots) {
        const auto user = user_name();
        if (user.empty()) return {};
        return {fs::path("/run/media") / user, fs::path("/media") / user};
    }
    std::vector<fs::path> out;
    std::string_view rest(roots);
    while (true) {
        const auto colon = rest.find(':');
        out.emplace_back(std::string(rest.substr(0, colon)));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return out;
}

std::vector<Candidate> candidates(const std::vector<fs::path>& parents, const std::vector<fs::path>& extra) {
    std::vector<Candidate> out;
    for (const auto& parent : parents) {
        std::error_code ec;
        fs::directory_iterator it(parent, ec);
        // A parent that doesn't exist or can't be read is skipped, which is the normal case for a
        // machine that uses just one of the two standard folders.
        if (ec) continue;
        std::vector<fs::path> entries;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::error_code link;
            // The volume that links back to the start-up disk is such an entry.
            if (!it->is_symlink(link) && !link) entries.push_back(it->path());
        }
        // Directory order is unspecified. Sorting keeps the device list the same from scan to
        // scan, which matters because DeviceWatch::store compares whole lists, order included, to
        // detect a change.
        std::ranges::sort(entries);
        // The flag marks a volume found below a mount parent. devices_from caches probe results
        // for these and not for the extra roots.
        for (auto& entry : entries) out.push_back({std::move(entry), true});
    }
    for (const auto& root : extra) out.push_back({root, false});
    return out;
}

std::vector<Device> devices_from(const std::vector<fs::path>& roots, const std::vector<fs::path>& extra,
                                 std::map<fs::path, std::optional<fs::path>>* cache) {
    const std::vector<Candidate> found = candidates(roots, extra);
    if (cache) {
        // Volumes that went away are forgotten, so that a card inserted again is probed afresh.
        std::erase_if(*cache, [&](const auto& entry) {
            return std::ranges::none_of(found, [&](const Candidate& c) { return c.mounted && c.path == entry.first; });
        });
    }
    std::vector<Device> out;
    for (const auto& [volume, from_root] : found) {
        std::optional<fs::path> dcim;
        if (cache && from_root) {
            auto known = cache->find(volume);
            // A volume without DCIM is remembered too, as nullopt, so it isn't listed again on
            // each scan. The entry lasts until the volume disappears or devices_now clears the
            // cache.
            if (known == cache->end()) known = cache->emplace(volume, dcim_in(volume)).first;
            dcim = known->second;
        } else {
            dcim = dcim_in(volume);
        }
        if (!dcim) continue;
        const auto root = text_of(volume);
        // The first of two equal roots wins, and the extra roots come last among the candidates.
        if (std::ranges::any_of(out, [&](const Device& d) { return d.root == root; })) continue;
        // A path such as "/" or one ending in a slash has an empty last component, so the whole
        // root serves as the name.
        const auto name = volume.filename().empty() ? root : text_of(volume.filename());
        out.push_back({name, text_of(*dcim), root});
    }
    return out;
}

std::vector<Device> scan() {
    const auto roots = mount_parents();
    auto& cache = mount_cache();
    // Held for the whole scan because devices_from both reads and changes the map. A second scan
    // waits here for the first.
    std::lock_guard lock(cache.lock);
    return devices_from(roots, {}, &cache.dcim);
}

// Works from the paths alone: with the parent /run/media/ana, the path
// /run/media/ana/CARD/DCIM/1.jpg gives the volume /run/media/ana/CARD. Paths under no parent are
// left out, and the result can be shorter than the volumes found, since those without DCIM are
// dropped.
std::vector<Device> devices_holding(const std::vector<fs::path>& paths) {
    const auto roots = mount_parents();
    std::vector<fs::path> volumes;
    for (const auto& path : paths) {
        for (const auto& root : roots) {
            if (root.empty()) continue;  // an empty entry of the variable names no folder
            auto rest = path.begin();
            bool under = true;
            for (const auto& part : root) {
                if (part.empty()) continue;  // a trailing separator
                // Comparing whole components keeps /media/ana from matching /media/anabel, which a
                // plain text prefix would do.
                if (rest == path.end() || *rest != part) {
                    under = false;
                    break;
                }
                ++rest;
            }
            // Trailing separators leave an empty last component; it names nothing below.
            while (under && rest != path.end() && rest->empty()) ++rest;
            // A path that is the mount parent itself names no volume.
            if (!under || rest == path.end()) continue;
            auto volume = root / *rest;
            if (std::ranges::find(volumes, volume) == volumes.end()) volumes.push_back(std::move(volume));
            break;
        }
    }
    // Passed as extra roots and without a cache, so each call probes the volumes afresh and needs
    // no lock.
    return devices_from({}, volumes);
}

}  // namespace zorva::engine::devices
