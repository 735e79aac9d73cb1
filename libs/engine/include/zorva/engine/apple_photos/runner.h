#pragma once
// Adding files to Apple Photos: the import script run by the system's script tool with the
// file paths on its command line, in runs of at most 200 files inside one time budget; the
// ids Photos gives back; every way a run fails turned into one message for the user; and the
// checks every hand-over applies to its files and album name first.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"

namespace zorva::engine::apple_photos {

// What the script tool wrote (invalid UTF-8 replaced by U+FFFD) and its exit code (none when
// a signal stopped it).
struct ScriptOutput {
    std::string out;
    std::string err;
    std::optional<std::int32_t> code;
};

struct PhotosMissing {};
struct CouldNotRun {
    std::string error;
};
struct TimedOut {
    std::chrono::milliseconds limit;
};
using RunError = std::variant<PhotosMissing, CouldNotRun, TimedOut>;

// Runs the script tool with an argument list within a time limit; callable from any thread.
using PhotosRunner = std::function<std::expected<ScriptOutput, RunError>(const std::vector<std::string>& args,
                                                                         std::chrono::milliseconds limit)>;

// Where the script tool and the Photos application are.
struct ScriptPaths {
    std::string osascript = "/usr/bin/osascript";
    std::string photos_app = "/System/Applications/Photos.app";
};

// The runner of the script tool: nothing is started unless the Photos application is there.
// The child gets no standard input and never a shell; it is always waited for.
std::shared_ptr<const PhotosRunner> osascript(ScriptPaths paths = {});

// The AppleScript text, 61 lines.
std::string_view import_script();
// "-e" and a line for every script line, the marker, the album (also when empty), the paths.
std::vector<std::string> osascript_args(std::string_view album, std::span<const std::string> paths);

struct Imported {
    std::vector<std::string> ids;
    std::optional<std::string> album;
    std::uint64_t requested = 0;

    // Keys in byte order; "warning" when Photos added fewer files than requested.
    nlohmann::json to_json() const;
};

// 600 s plus 5 s a file, at most 7200 s.
std::chrono::seconds budget(std::size_t files);
// Every path in runs of at most 200, within one budget.
std::expected<Imported, base::ErrorCause> execute(const PhotosRunner& runner, std::span<const std::string> paths,
                                             std::string_view album);

// The trimmed, non-empty lines.
std::vector<std::string> parse_ids(std::string_view out);
// The message of a run that did not exit with 0: by the error number that ends its standard
// error, else its first line, else the exit code or the stop.
std::string explain(const ScriptOutput& output, std::string_view album);
std::string explain_run_error(const RunError& error);

// The trimmed album name when the paths are absolute, free of NUL and name regular files
// (each rule checked over every path before the next), and the album has no NUL.
std::expected<std::string, base::ErrorCause> check(std::span<const std::string> paths, std::string_view album);
// Relative paths joined to the current folder (as they are when it cannot be read).
std::string absolute(std::string_view path);

}  // namespace zorva::engine::apple_photos
