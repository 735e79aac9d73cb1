#include "zorva/engine/sync_listing.h"

#include <algorithm>
#include <array>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/import.h"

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
    if (stem.empty() || stem.size() > 7) return false;
    char lower[8] = {};
    for (std::size_t i = 0; i < stem.size(); ++i) lower[i] = base::ascii_lower(stem[i]);
    const std::string_view folded(lower, stem.size());
    constexpr std::array<std::string_view, 7> WHOLE = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    if (std::find(WHOLE.begin(), WHOLE.end(), folded) != WHOLE.end()) return true;
    if (!folded.starts_with("com") && !folded.starts_with("lpt")) return false;
    const std::string_view digit = folded.substr(3);
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// The folder's text with each run of separators as one and no trailing one (the root
// stays "/"): the spellings that name one folder component by component.
std::string listing_key(std::string_view folder) {
    std::string out;
    out.reserve(folder.size());
    for (const char c : folder)
        if (c != '/' || out.empty() || out.back() != '/') out.push_back(c);
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The name without its extension, as the file system splits it (".jpg" has none).
std::string_view listing_stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return name;
    return name.substr(0, dot);
}

// `import::is_supported` for a lower-cased ASCII name, without making a path of it.
bool listing_photo_name(std::string_view lower) {
    const std::size_t dot = lower.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == lower.size() || lower == "..") return false;
    const std::string_view extension = lower.substr(dot + 1);
    return std::find(import::PHOTO_EXTENSIONS.begin(), import::PHOTO_EXTENSIONS.end(), extension) !=
           import::PHOTO_EXTENSIONS.end();
}

bool listing_plain_key(std::string_view folder) {
    if (folder.size() > 1 && folder.back() == '/') return false;
    return folder.find("//") == std::string_view::npos;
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
    // Only photo files can claim a stem.
    for (const auto& name : listed.lower)
        if (listing_photo_name(name)) ++listed.stems[std::string(listing_stem(name))];
    listed.text = base::is_valid_utf8(folder.native());
    folders_.insert_or_assign(listing_key(folder.native()), std::move(listed));
}

const Listed* Listing::parent_of(std::string_view path, std::string_view& name) const {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return nullptr;  // no parent
    name = path.substr(slash + 1);
    std::string_view parent = path.substr(0, slash);
    if (parent.empty()) parent = "/";
    const auto folder = listing_plain_key(parent) ? folders_.find(parent) : folders_.find(listing_key(parent));
    return folder == folders_.end() ? nullptr : &folder->second;
}

bool Listing::lone_stem(std::string_view path) const {
    std::string_view name;
    const Listed* listed = parent_of(path, name);
    if (!listed || !listed->trusted || !plain_name(name)) return false;
    const std::string lower = base::ascii_lower(name);
    const auto stem = listed->stems.find(std::string(listing_stem(lower)));
    const std::uint32_t shared = stem == listed->stems.end() ? 0 : stem->second;
    const bool own = listed->lower.contains(lower) && listing_photo_name(lower);
    return shared <= (own ? 1u : 0u);
}

bool Listing::no_sidecar(std::string_view path) const {
    std::string_view name;
    const Listed* listed = parent_of(path, name);
    // Where `kind` would answer unknown for some spelling of a sidecar name, the search must ask.
    if (!listed || !listed->trusted || !listed->text || !plain_name(name) || reserved_device(name)) return false;
    std::string lower = base::ascii_lower(name);
    lower += ".xmp";
    if (listed->lower.contains(lower)) return false;
    lower.resize(listing_stem(name).size());
    lower += ".xmp";
    return !listed->lower.contains(lower);
}

Answer Listing::kind(std::string_view path) const {
    std::string_view name;
    const Listed* listed = parent_of(path, name);
    if (!listed || name.empty()) return Unknown{};
    // The folder's key is its own text: valid when the folder's was.
    if (!listed->text || !base::is_valid_utf8(name)) return Unknown{};
    if (reserved_device(name)) return Unknown{};
    if (const auto it = listed->names.find(name); it != listed->names.end()) return it->second;
    if (listed->trusted && plain_name(name))
        return listed->lower.contains(base::ascii_lower(name)) ? Answer{Unknown{}} : Answer{Absent{}};
    return Unknown{};
}

}  // namespace zorva::engine::sync
