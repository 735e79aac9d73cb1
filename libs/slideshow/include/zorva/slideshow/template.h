#pragma once
// Slideshow templates: named slide looks kept as small JSON files ("zorva.slideshowTemplate",
// version 1) in a templates folder, and five built into the program. The rules for template
// names and the file names made from them, the reading and writing of one file, the reading
// of the folder, and the list of templates with its lookup by name.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/slideshow/look.h"

namespace zorva::fsx {
struct FileCalls;
}

namespace zorva::slideshow::templates {

inline constexpr std::string_view FORMAT = "zorva.slideshowTemplate";
inline constexpr std::uint64_t VERSION = 1;
inline constexpr std::uint64_t MAX_FILE_BYTES = 262'144;  // shown as 256 KB
inline constexpr std::size_t MAX_NAME = 80;               // characters, after trimming
inline constexpr std::size_t MAX_DESCRIPTION = 500;
inline constexpr std::size_t STEM_SOURCE = 64;  // characters of a name that make its file stem
inline constexpr std::size_t MAX_ENTRIES = 20'000;  // folder entries examined
inline constexpr std::size_t MAX_FILES = 1'000;     // template files listed

// When the templates folder was last changed, to the nanosecond.
struct FolderTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const FolderTime&, const FolderTime&) = default;
};

// What a listing of the templates folder was built from.
struct Stamp {
    std::optional<std::filesystem::path> folder;
    std::optional<FolderTime> modified;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// One template file read.
struct Parsed {
    SlideLook look;
    std::string description;
    std::optional<std::string> name;  // none: the file gives no usable name
};

// One entry of the template list; immutable once made.
struct Template {
    SlideLook look;
    std::string id;  // "builtin:…", "user:" + file stem, or "previous"
    std::string name;
    std::string description;
    std::optional<std::filesystem::path> path;  // a user template's file
    bool builtin = false;

    // {"id", "name", "builtin", "group", "description" (when not empty), "path" (with a file)}.
    nlohmann::json info() const;
};

using Shared = std::shared_ptr<const Template>;

struct Listing {
    std::vector<Shared> templates;  // the built-ins in their order, then user templates by name
    std::vector<std::string> problems;  // "{folder or file}: {why}"

    // The first template of that name (trimmed, letter case ignored); a user template that
    // bears a built-in's name is found instead of the built-in.
    Shared by_name(std::string_view name) const;
};

// The text without control characters (U+0000–U+001F, U+007F–U+009F), cut to `max`
// characters and trimmed of white space.
std::string clean_text(std::string_view text, std::size_t max);
// The trimmed name, or why it can't be one.
std::expected<std::string, base::ErrorCause> valid_name(std::string_view text);
// The file stem made from a name: letters, digits, spaces and "-_()" kept, others "_"; none
// when nothing usable is left. Reserved device names get "_" appended.
std::optional<std::string> file_stem(std::string_view name);

// A template file's bytes read; the first refusal is the message.
std::expected<Parsed, base::ErrorCause> parse(std::string_view bytes);
// The object of a template file; keys in byte order, "description" only when not empty.
nlohmann::json doc(std::string_view name, std::string_view description, const SlideLook& look);
// A template file's text: two spaces per level, no final line break.
std::string text_of(const nlohmann::json& doc);
// Writes the value as a template file, its folder made, the file replaced atomically.
std::expected<void, base::ErrorCause> write_json(const std::filesystem::path& path, const nlohmann::json& doc);
// A template file anywhere; without a name in it, the name comes from the file name.
std::expected<Parsed, base::ErrorCause> read_file(const std::filesystem::path& path);

// The folder and its modification time (links followed); the time none when unreadable.
Stamp stamp(const std::optional<std::filesystem::path>& folder, const fsx::FileCalls& calls);
// Appends the folder's user templates and the problems met on the way; never fails.
void read_dir(const std::filesystem::path& folder, Listing& listing, const fsx::FileCalls& calls);
// The five built-in templates, parsed afresh from the texts carried in the program.
std::vector<Shared> builtins();

}  // namespace zorva::slideshow::templates
