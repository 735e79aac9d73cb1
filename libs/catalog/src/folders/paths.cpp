/*
 * Splits a folder path into the volume or mount it lies on and the components below it, and
 * derives names and keys from paths. place is the centre: a path for which split_path finds a root
 * keeps that root, other absolute paths go through the mount layouts, and relative ones give
 * nullopt. volume_of, is_disk_root and is_startup_disk all read its result.
 */
#include "zorva/catalog/folders/paths.h"

#include <algorithm>
#include <array>

#include "zorva/catalog/query/paths.h"

namespace zorva::catalog::folders {
namespace {

// The mounted-volume layouts under "/": leading fixed components, then the variable
// ones that name the root.
std::optional<Placed> place_absolute(const std::vector<std::string>& parts) {
    // The bounds check lets the branches below ask for any index, however short the path is.
    const auto is = [&](std::size_t i, std::string_view s) { return parts.size() > i && parts[i] == s; };
    const std::size_t n = parts.size();
    std::string root;
    std::string name;
    std::size_t skip = 0;
    // Each layout needs its variable part as well. "/Volumes" alone falls to the last branch and
    // becomes the folder Volumes under "/".
    if (is(0, "Volumes") && n >= 2) {
        root = "/Volumes/" + parts[1];
        name = parts[1];
        skip = 2;
    } else if (is(0, "Network") && is(1, "Servers") && n >= 3) {
        root = "/Network/Servers/" + parts[2];
        name = parts[2];
        skip = 3;
    } else if (is(0, "media") && n >= 3) {
        root = "/media/" + parts[1] + "/" + parts[2];
        name = parts[2];
        skip = 3;
    } else if (is(0, "run") && is(1, "media") && n >= 4) {
        root = "/run/media/" + parts[2] + "/" + parts[3];
        name = parts[3];
        skip = 4;
    } else if (is(0, "mnt") && n >= 2) {
        root = "/mnt/" + parts[1];
        name = parts[1];
        skip = 2;
    } else if (is(0, "run") && is(1, "user") && is(3, "gvfs") && n >= 5) {
        // For /run/user/1000/gvfs/smb-share:server=nas,share=photos/2024 the root runs through the
        // fifth component, the name is "photos on nas" and rest holds 2024.
        root = "/run/user/" + parts[2] + "/gvfs/" + parts[4];
        name = mount_name(parts[4]);
        skip = 5;
    } else if (is(0, "net") && n >= 2) {
        root = "/net/" + parts[1];
        name = parts[1];
        skip = 2;
    } else {
        // skip stays 0 here, so rest starts with the path's first component.
        root = "/";
        name = "/";
    }
    Placed placed{std::move(root), std::move(name), {}};
    // Components past MAX_PLACED_DEPTH are dropped, so a deeper folder is placed at its ancestor
    // on that depth.
    const std::size_t end = std::min(n, skip + MAX_PLACED_DEPTH);
    for (std::size_t i = skip; i < end; ++i) placed.rest.push_back(parts[i]);
    return placed;
}

}  // namespace

std::optional<Placed> place(std::string_view folder) {
    query::SplitPath split = query::split_path(folder, false);
    if (!split.root.empty()) {
        // A server without a share is no root.
        if (split.root.starts_with("//") && split.root.ends_with("/")) return std::nullopt;
        Placed placed{split.root, split.root, {}};
        const std::size_t end = std::min(split.parts.size(), MAX_PLACED_DEPTH);
        for (std::size_t i = 0; i < end; ++i) placed.rest.push_back(std::move(split.parts[i]));
        return placed;
    }
    if (!split.absolute) return std::nullopt;
    return place_absolute(split.parts);
}

// Turns smb-share:server=nas,share=photos into "photos on nas". The items may come in any order,
// the first of each kind counts and others are ignored. If either is missing or empty, the
// directory name is returned unchanged.
std::string mount_name(std::string_view mount_dir) {
    constexpr std::string_view prefix = "smb-share:";
    if (!mount_dir.starts_with(prefix)) return std::string(mount_dir);
    std::string_view items = mount_dir.substr(prefix.size());
    std::optional<std::string_view> share;
    std::optional<std::string_view> server;
    while (true) {
        const std::size_t comma = items.find(',');
        // Without a comma, substr runs to the end, so the last item is still read before the loop
        // stops.
        const std::string_view item = items.substr(0, comma);
        if (!share && item.starts_with("share=")) share = item.substr(6);
        if (!server && item.starts_with("server=")) server = item.substr(7);
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
    }
    if (share && server && !share->empty() && !server->empty())
        return std::string(*share) + " on " + std::string(*server);
    return std::string(mount_dir);
}

std::optional<std::string_view> folder_of_path(std::string_view file_path) {
    const std::size_t sep = file_path.find_last_of("/\\");
    if (sep == std::string_view::npos) return std::nullopt;
    // Keeps the root for files directly under it: "/a.jpg" gives "/" where the cut at the
    // separator would give empty text.
    if (sep <= 1) return file_path.substr(0, 1);
    return file_path.substr(0, sep);
}

std::optional<std::string> volume_of(const model::Photo& photo) {
    const auto* file = photo.source.as_file();
    if (!file) return std::nullopt;
    auto folder = folder_of_path(file->path);
    if (!folder) return std::nullopt;
    auto placed = place(*folder);
    if (!placed) return std::nullopt;
    // This is the same key folder_tree gives the volume's root level, so the two can be compared.
    return query::folder_key(placed->root);
}

bool is_disk_root(std::string_view path) {
    auto placed = place(path);
    return placed && placed->rest.empty();
}

// Both conditions matter: /Volumes/Card is a disk root too, but its root is not "/".
bool is_startup_disk(std::string_view path) {
    auto placed = place(path);
    return placed && placed->rest.empty() && placed->root == "/";
}

// folder_record and folder_records_follow work with these keys, so a folder that gets none has no
// record to find or move.
std::optional<std::string> record_key(std::string_view folder) {
    if (!query::split_path(folder, true).absolute) return std::nullopt;
    std::string key = query::folder_key(folder);
    if (key.empty()) return std::nullopt;
    return key;
}

// Labels a folder by its last two components: "/photos/2024/May/" gives "2024/May". Doubled and
// trailing separators add no parts, and a path of separators alone is returned as it is.
std::string folder_label(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t sep = path.find_first_of("/\\", start);
        if (sep == std::string_view::npos) sep = path.size();
        if (sep > start) parts.push_back(path.substr(start, sep - start));
        start = sep + 1;
    }
    if (parts.empty()) return std::string(path);
    if (parts.size() == 1) return std::string(parts[0]);
    return std::string(parts[parts.size() - 2]) + "/" + std::string(parts.back());
}

}  // namespace zorva::catalog::folders
