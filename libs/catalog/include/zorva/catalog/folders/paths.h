#pragma once
// Where folders on disk lie and how they are keyed and labelled. Stateless; every
// function answers for any text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::folders {

// A folder placed under its disk root: the startup disk ("/"), a mounted volume, a
// network share or removable media.
struct Placed {
    std::string root;               // the root's path
    std::string name;               // the root's display name
    std::vector<std::string> rest;  // components below the root, at most the first 64
    friend bool operator==(const Placed&, const Placed&) = default;
};

inline constexpr std::size_t MAX_PLACED_DEPTH = 64;

std::optional<Placed> place(std::string_view folder);

// "smb-share:server=nas,share=photos" shows as "photos on nas"; other names unchanged.
std::string mount_name(std::string_view mount_dir);

// The folder that holds a file path: the text before its last separator ("/" for
// "/a.jpg"); none without a separator.
std::optional<std::string_view> folder_of_path(std::string_view file_path);

// The folder key of the disk root that holds the photo's file, or none.
std::optional<std::string> volume_of(const model::Photo& photo);

bool is_disk_root(std::string_view path);
bool is_startup_disk(std::string_view path);

// The key a folder's record is filed under: the folder key of an absolute path; none for
// a relative one.
std::optional<std::string> record_key(std::string_view folder);

// The last two components joined with "/" ("/a/b/c" gives "b/c"); one component alone;
// the path unchanged when it has none.
std::string folder_label(std::string_view path);

}  // namespace zorva::catalog::folders
