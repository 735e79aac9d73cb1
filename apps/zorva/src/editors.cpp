/*
 * Opens files in an outside editor, or through the desktop's opener when no editor is set.
 * launcher turns the setting into one of these two choices, and both open functions and check go
 * through it, so they agree on the program. Starts share one detached spawn with the PATH search
 * switched on.
 */
#include "zorva/app/editors.h"

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "zorva/app/services.h"
#include "zorva/app/spawn.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"

namespace zorva::app::editors {

namespace {

std::expected<void, std::string> start(const std::string& program, std::vector<std::string> args) {
    return spawn::start_detached(program, args, {.search_path = true});
}

// A path names the program itself; a bare name is looked for on PATH.
bool startable(const std::string& program) {
    if (program.find('/') == std::string::npos) return spawn::find_program(program).has_value();
    std::error_code ec;
    return std::filesystem::is_regular_file(program, ec) && ::access(program.c_str(), X_OK) == 0;
}

}  // namespace

// A blank setting means the default application. "Ostrel" is matched in any case and becomes the
// found path, or stays a bare name when it isn't on PATH, so that the start fails with an error
// instead of falling back to the default.
Launcher launcher(std::string_view editor) {
    const std::string_view name = base::trim_white(editor);
    if (name.empty()) return DefaultApplication{};
    if (base::ascii_iequals(name, "Ostrel")) {
        if (auto found = spawn::find_program("ostrel")) return NamedApplication{found->string()};
        return NamedApplication{"Ostrel"};
    }
    return NamedApplication{std::string(name)};
}

std::expected<void, std::string> open_with(std::string_view path, std::string_view editor) {
    const auto chosen = launcher(editor);
    if (const auto* named = std::get_if<NamedApplication>(&chosen)) return start(named->program, {std::string(path)});
    return start(std::string(OPENER), {std::string(path)});
}

// A named editor gets all the paths in one start. The opener is started once for each path, and
// the first failure ends the loop, with the files before it already handed over.
std::expected<void, std::string> open_all_with(const std::vector<std::string>& paths, std::string_view editor) {
    const auto chosen = launcher(editor);
    if (const auto* named = std::get_if<NamedApplication>(&chosen)) return start(named->program, paths);
    for (const auto& path : paths) {
        if (auto opened = start(std::string(OPENER), {path}); !opened) return opened;
    }
    return {};
}

// Starts nothing: it only looks for the program that the open functions would use, and words the
// error by how the program was chosen.
std::expected<void, std::string> check(std::string_view editor) {
    const auto chosen = launcher(editor);
    const auto* named = std::get_if<NamedApplication>(&chosen);
    const std::string program = named ? named->program : std::string(OPENER);
    if (startable(program)) return {};
    if (!named) return std::unexpected(fmt::format("{} isn't installed, so files can't open in their default application", OPENER));
    if (base::ascii_iequals(base::trim_white(editor), "Ostrel")) return std::unexpected(std::string("Ostrel isn't installed"));
    return std::unexpected(fmt::format("the editor \"{}\" wasn't found", program));
}

}  // namespace zorva::app::editors
