// Finding a camera model's profile once per run, and the key of the profiles in effect.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/develop/camera_profiles.h"
#include "zorva/engine/config.h"
#include "zorva/looks/carried.h"
#include "zorva/json/writer.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::camera_profiles {
namespace fs = std::filesystem;
using looks::camera_profiles::CameraProfile;
using looks::camera_profiles::file_name;
using looks::camera_profiles::load;
using looks::camera_profiles::parse;
namespace carried = looks::carried;
namespace {

// A static inside a function exists from its first use, whatever order other globals start in.
// Relaxed access is enough because the number guards no other data.
std::atomic<std::uint64_t>& read_count() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

// One whole line at once, so that lines of threads fitting side by side stay apart.
void ignoring(const std::string& what) {
    const std::string line = "zorva: ignoring camera profile " + what + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The error-code form turns a failed look-up into false, where the other overload would throw.
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Every null result sends get on to the built-in profile. A missing file is passed over silently,
// while one that cannot be loaded or names another model is reported on stderr.
std::shared_ptr<const CameraProfile> from_user_file(const fs::path& folder, const std::string& model) {
    const fs::path path = folder / file_name(model);
    if (!is_regular(path)) return nullptr;
    // Counted before loading, so files that turn out to be unusable are included.
    read_count().fetch_add(1, std::memory_order_relaxed);
    auto profile = load(path);
    if (!profile) {
        ignoring(profile.error().message);
        return nullptr;
    }
    // The name inside the file decides, not the file name, so a profile copied under another
    // model's name is not applied. Outer white space is ignored, but case counts: " X1 " fits X1
    // and "x1" does not.
    if (base::trim_white(profile->model) != model) {
        ignoring(fmt::format("{}: it is for {}, not {}", path.string(), json::quoted(profile->model),
                             json::quoted(model)));
        return nullptr;
    }
    return std::make_shared<const CameraProfile>(std::move(*profile));
}

// The first entry with this exact model settles the answer; if its text does not parse, later
// entries are not tried.
std::shared_ptr<const CameraProfile> built_in(const std::string& model) {
    for (const auto& carried : carried::builtin_profiles()) {
        if (carried.model != model) continue;
        auto profile = parse(carried.text, "built-in profile " + model);
        if (!profile) {
            ignoring(profile.error().message);
            return nullptr;
        }
        return std::make_shared<const CameraProfile>(std::move(*profile));
    }
    return nullptr;
}

struct Entry {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t time = 0;
};

// The folder's ".json" entries, sorted; nothing when it cannot be listed.
std::vector<Entry> listed(const std::optional<fs::path>& folder) {
    std::vector<Entry> entries;
    if (!folder) return entries;
    std::error_code ec;
    fs::directory_iterator it(*folder, ec);
    // An error while stepping ends the loop, and the entries gathered so far are kept.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != ".json") continue;
        struct stat st {};
        // Times before 1970 are skipped because the unsigned cast below would turn them into huge
        // numbers.
        if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) continue;
        entries.push_back({base::to_valid_utf8(path.filename().string()), static_cast<std::uint64_t>(st.st_size),
                           static_cast<std::uint64_t>(st.st_mtim.tv_sec)});
    }
    // Directories are listed in no fixed order, and the hash in cache_key depends on order, so
    // without sorting the same folder could give different keys.
    std::ranges::sort(entries, {}, [](const Entry& e) { return std::tie(e.name, e.size, e.time); });
    return entries;
}

}  // namespace

// The environment variable wins whenever it is set and is used as it stands, without adding the
// subfolder.
std::optional<fs::path> dir() {
    if (const char* value = std::getenv("ZORVA_CAMERA_PROFILES")) return fs::path(value);
    auto settings = config::config_dir();
    if (!settings) return std::nullopt;
    return *settings / "camera-profiles";
}

// The user's file goes before the built-in profile. The trimmed name is both the key and the name
// looked up, so a model with stray spaces shares its answer with the clean one.
std::shared_ptr<const CameraProfile> get(std::string_view model) {
    const std::string trimmed(base::trim_white(model));
    if (trimmed.empty()) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const CameraProfile>, std::less<>> answers;
    // Held for the whole lookup: a model is read and parsed once however many ask at once.
    const std::lock_guard guard(lock);
    if (const auto known = answers.find(trimmed); known != answers.end()) return known->second;
    std::shared_ptr<const CameraProfile> answer;
    if (const auto folder = dir()) answer = from_user_file(*folder, trimmed);
    if (!answer) answer = built_in(trimmed);
    // A null answer is kept too, so an unknown model is not searched for again. It also means a
    // profile file added or changed later has no effect until the next run.
    answers.emplace(trimmed, answer);
    return answer;
}

// Worked out on the first call and then fixed, in step with get, which does not reread files
// either. User files count by name, size and time in whole seconds, built-in ones by their full
// text, so a change to either gives later runs a new key.
std::uint64_t cache_key() {
    static const std::uint64_t key = [] {
        preview::hash::Hasher128 h;
        for (const Entry& e : listed(dir())) h.str(e.name).u64(e.size).u64(e.time);
        for (const auto& carried : carried::builtin_profiles()) h.str(carried.model).str(carried.text);
        return h.finish().words[0];
    }();
    return key;
}

namespace detail {
std::uint64_t files_read() { return read_count().load(std::memory_order_relaxed); }
}  // namespace detail

}  // namespace zorva::engine::camera_profiles
