#include "zorva/engine/sync_listing.h"

#include <algorithm>
#include <array>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"

namespace zorva::engine::sync {
namespace {

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Names that other systems sharing a volume turn into devices: whether such a file can
// exist depends on who serves the volume, so only the disk can tell.
bool reserved_device(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    if (stem.empty()) return false;
    const std::string lower = base::ascii_lower(stem);
    constexpr std::array<std::string_view, 7> WHOLE = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    if (std::find(WHOLE.begin(), WHOLE.end(), lower) != WHOLE.end()) return true;
    if (!lower.starts_with("com") && !lower.starts_with("lpt")) return false;
    const std::string_view digit = std::string_view(lower).substr(3);
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

bool plain_name(std::string_view name) {
    if (name.empty() || !all_ascii(name)) return false;
    if (name.find_first_of(":~") != std::string_view::npos) return false;
    return name.back() != '.' && name.back() != ' ';
}

void Listing::note(const std::filesystem::path& folder, const std::vector<walk::Listed>& entries, bool complete) {
    Listed listed;
    bool trusted = complete;
    for (const auto& entry : entries) {
        if (!base::is_valid_utf8(entry.name)) {
            trusted = false;
            continue;
        }
        if (!all_ascii(entry.name)) trusted = false;
        listed.names.insert_or_assign(entry.name, entry.kind);
        listed.lower.insert(base::ascii_lower(entry.name));
    }
    listed.trusted = trusted;
    if (!trusted) listed.lower.clear();
    folders_.insert_or_assign(folder, std::move(listed));
}

Answer Listing::kind(const std::filesystem::path& path) const {
    if (!path.has_filename()) return Unknown{};
    const std::string name = path.filename().native();
    if (!base::is_valid_utf8(name) || !base::is_valid_utf8(path.native())) return Unknown{};
    if (reserved_device(name)) return Unknown{};
    if (!path.has_parent_path()) return Unknown{};
    const auto folder = folders_.find(path.parent_path());
    if (folder == folders_.end()) return Unknown{};
    const Listed& listed = folder->second;
    if (const auto it = listed.names.find(name); it != listed.names.end()) return it->second;
    if (listed.trusted && plain_name(name))
        return listed.lower.contains(base::ascii_lower(name)) ? Answer{Unknown{}} : Answer{Absent{}};
    return Unknown{};
}

}  // namespace zorva::engine::sync
