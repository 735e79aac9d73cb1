/*
 * Chooses the folder for the program's data from a snapshot of the environment.
 * Environment::current reads the variables, temporary folder and user id once, and data_dir
 * decides from that snapshot alone. The first usable place wins, and only the last resort, the
 * temporary folder, is created and checked here; the other paths are returned without touching the
 * disk.
 */
#include "loupedeck_zorva/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace loupedeck_zorva::platform {

namespace {

// A variable set to nothing comes back as an empty string, not as nullopt.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool absolute(const std::optional<std::string>& value) { return value && !value->empty() && (*value)[0] == '/'; }

// The temporary folder is shared by every user: ours only when it is a real folder we own
// that no one else can enter.
std::expected<std::filesystem::path, std::string> private_temp_folder(const Environment& env) {
    const auto folder = env.temp / (std::string(DATA_FOLDER_NAME) + "-" + std::to_string(env.uid));
    // EEXIST is no failure, as an earlier run may have made the folder; the checks below decide
    // whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(folder.string() + ": " + std::strerror(errno));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link planted under this name fails the folder
    // test below.
    if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(folder.string() + ": " + std::strerror(errno));
    // 0077 covers every group and other bit: mode 0750 leaves 0050 and is refused, 0700 leaves 0.
    if (!S_ISDIR(st.st_mode) || st.st_uid != env.uid || (st.st_mode & 0077) != 0)
        return std::unexpected(folder.string() + ": không phải thư mục riêng của người dùng này");
    return folder;
}

}  // namespace

Environment Environment::current() {
    Environment env;
    env.home = variable("HOME");
    env.xdg_state_home = variable("XDG_STATE_HOME");
    env.xdg_runtime_dir = variable("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing, so a fallback can be
    // set.
    env.temp = std::filesystem::temp_directory_path(ec);
    if (ec) env.temp = "/tmp";
    env.uid = ::getuid();
    return env;
}

std::expected<std::filesystem::path, std::string> data_dir(const Environment& env) {
    // A relative or empty value counts as unset, and the search moves on.
    if (absolute(env.xdg_state_home)) return std::filesystem::path(*env.xdg_state_home) / DATA_FOLDER_NAME;
    if (env.home) return std::filesystem::path(*env.home) / ".local" / "state" / DATA_FOLDER_NAME;
    if (absolute(env.xdg_runtime_dir)) return std::filesystem::path(*env.xdg_runtime_dir) / DATA_FOLDER_NAME;
    return private_temp_folder(env);
}

}  // namespace loupedeck_zorva::platform
