#include "zorva/app/editors.h"

#include "zorva/app/services.h"
#include "zorva/app/spawn.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"

namespace zorva::app::editors {

namespace {

std::expected<void, std::string> start(const std::string& program, std::vector<std::string> args) {
    return spawn::start_detached(program, args, {.search_path = true});
}

}  // namespace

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

std::expected<void, std::string> open_all_with(const std::vector<std::string>& paths, std::string_view editor) {
    const auto chosen = launcher(editor);
    if (const auto* named = std::get_if<NamedApplication>(&chosen)) return start(named->program, paths);
    for (const auto& path : paths) {
        if (auto opened = start(std::string(OPENER), {path}); !opened) return opened;
    }
    return {};
}

std::expected<void, std::string> check(std::string_view) { return {}; }

}  // namespace zorva::app::editors
