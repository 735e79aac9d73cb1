// Finding and reading the files of an import: the walk of a chosen folder, capped reads of
// regular files only, and the groups folder names give.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/presets/import.h"
#include "zorva/engine/files/write_places.h"

namespace zorva::engine::cmd::mask_effect_files {
namespace {

namespace fs = std::filesystem;

constexpr int WALK_DEPTH = 8;

constexpr std::array<std::string_view, 12> MASK_WORDS = {
    "mask",       "masks",       "local",      "brush",       "brushes",     "effect",
    "effects",    "adjustment",  "adjustments", "correction", "corrections", "localcorrections"};
constexpr std::array<std::string_view, 6> COMPANION_WORDS = {"raw", "preset", "presets", "camera", "classic", "lightroom"};

bool listed(auto const& words, std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); }

// Runs of letters and digits (any script) of the ASCII-lower-cased text.
std::vector<std::string> words_of(std::string_view component) {
    std::vector<std::string> out;
    std::string word;
    for (const char32_t c : base::code_points(base::ascii_lower(component))) {
        if (base::is_alphanumeric(c)) {
            base::append_utf8(word, c);
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// A folder named only for masks: a mask word, and nothing but mask and companion words.
bool mask_folder(std::string_view component) {
    const auto words = words_of(component);
    const bool any_mask = std::any_of(words.begin(), words.end(), [](const std::string& w) { return listed(MASK_WORDS, w); });
    return any_mask && std::all_of(words.begin(), words.end(), [](const std::string& w) {
               return listed(MASK_WORDS, w) || listed(COMPANION_WORDS, w);
           });
}

base::ErrorCause system_error(int error) { return base::ErrorCause::of_errno(error, std::generic_category().message(error)); }

// A FIFO, a device or a folder named as a preset file.
base::ErrorCause not_regular() { return base::ErrorCause{base::ErrorKind::Unsupported, "not a regular file"}; }

bool worth_reading(const fs::path& file) {
    const std::string ext = base::ascii_lower(file.extension().string());
    return ext == ".zip" || ext == ".xmp" || ext == ".bneffect" || ext == ".lrtemplate";
}

// The folder below the root, component by component; none when the root does not lead to it.
std::optional<fs::path> relative_to(const fs::path& dir, const fs::path& root) {
    if (root.empty()) return dir;
    auto d = dir.begin();
    for (const auto& part : root) {
        if (part.empty()) continue;  // a trailing separator
        if (d == dir.end() || *d != part) return std::nullopt;
        ++d;
    }
    fs::path out;
    for (; d != dir.end(); ++d) out /= *d;
    return out;
}

using FolderId = std::pair<dev_t, ino_t>;

// Whether the walk may enter `folder`: a link is followed only to a folder inside the chosen
// one, so that a link to "/" does not hand the walk the whole system.
bool stays_inside(const fs::path& folder, const std::optional<fs::path>& real_root) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(folder, ec))) return true;
    const fs::path target = fs::canonical(folder, ec);
    return !ec && real_root && originals::within(target, *real_root);
}

void walk_into(const fs::path& dir, const fs::path& root, const std::optional<fs::path>& real_root, int depth,
               std::vector<FolderId>& entered, std::vector<effect_files::Entry>& out) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) return;
    const FolderId id{st.st_dev, st.st_ino};
    // A link back to a folder on the way down would repeat it, up to the depth limit, once
    // for every such link.
    if (std::find(entered.begin(), entered.end(), id) != entered.end()) return;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    std::vector<fs::path> paths;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    entered.push_back(id);
    for (const fs::path& p : paths) {
        if (fs::is_directory(p, ec)) {
            if (depth < WALK_DEPTH && stays_inside(p, real_root)) walk_into(p, root, real_root, depth + 1, entered, out);
            continue;
        }
        if (!worth_reading(p)) continue;
        effect_files::Entry entry{p, base::to_valid_utf8(p.string()), std::nullopt, false};
        if (const auto rel = relative_to(p.parent_path(), root))
            entry.group = effect_group_from_dir(base::to_valid_utf8(rel->string()));
        out.push_back(std::move(entry));
    }
    entered.pop_back();
}

}  // namespace

std::expected<std::string, base::ErrorCause> read_capped(const fs::path& path) {
    // A FIFO or a device would block the read (or do worse): only regular files are opened.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(system_error(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular());
    const auto too_large = [](std::uint64_t size) {
        return base::ErrorCause{base::ErrorKind::TooLarge, fmt::format("too large for a preset file ({} MB)", size >> 20)};
    };
    if (static_cast<std::uint64_t>(st.st_size) > READ_CAP) return std::unexpected(too_large(st.st_size));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error(errno));
    // Checked again on what was opened, in case the name was swapped in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(S_ISREG(st.st_mode) ? system_error(error) : not_regular());
    }
    // One byte more than the size said, to see the end without growing.
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(st.st_size, READ_CAP) + 1), '\0');
    std::size_t got = 0;
    while (true) {
        if (got == bytes.size()) {
            // A file that grew since: read on, up to the cap.
            if (bytes.size() > READ_CAP) break;
            bytes.resize(std::min<std::size_t>(bytes.size() * 2 + 4096, READ_CAP + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(system_error(error));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > READ_CAP) return std::unexpected(too_large(got));
    bytes.resize(got);
    return bytes;
}

std::optional<std::string> effect_group_from_dir(std::string_view dir) {
    std::string kept;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/' && dir[i] != '\\') continue;
        const std::string_view component = dir.substr(begin, i - begin);
        begin = i + 1;
        if (component.empty() || mask_folder(component)) continue;
        if (!kept.empty()) kept += '/';
        kept += component;
    }
    return preset_import::group_from_dir(kept);
}

namespace effect_files {

void walk(const fs::path& dir, const fs::path& root, std::vector<Entry>& out) {
    std::vector<FolderId> entered;
    std::error_code ec;
    fs::path real_root = fs::canonical(dir, ec);
    walk_into(dir, root, ec ? std::nullopt : std::optional(std::move(real_root)), 0, entered, out);
}

}  // namespace effect_files

}  // namespace zorva::engine::cmd::mask_effect_files
