/*
 * Answers from folder listings already made whether a path exists and of what kind, so that the
 * disk is asked only where the listing cannot settle it. Each noted folder becomes a Listed with
 * sorted tables: exact names, lower-cased names and the stems of photo files. Listing finds the
 * folder by its normalised text and puts the question to those tables. A name found exactly is
 * believed, but absence is claimed only from a complete listing of plain ASCII names, because
 * elsewhere the volume's own rules on case and spelling could still lead to a file.
 */
#include "zorva/engine/files/sync_listing.h"

#include <algorithm>
#include <array>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/import/import.h"

namespace zorva::engine::sync {
namespace {

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Names that other systems sharing a volume turn into devices: whether such a file can
// exist depends on who serves the volume, so only the disk can tell.
bool reserved_device(std::string_view name) {
    // Cut at the first dot, not the last: "CON .tar.gz" gives "CON ", then "CON" without the
    // space, and counts as reserved.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    // The longest name below has 7 bytes, so this bound also keeps the copy within lower.
    if (stem.empty() || stem.size() > 7) return false;
    char lower[8] = {};
    for (std::size_t i = 0; i < stem.size(); ++i) lower[i] = base::ascii_lower(stem[i]);
    const std::string_view folded(lower, stem.size());
    constexpr std::array<std::string_view, 7> WHOLE = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    if (std::find(WHOLE.begin(), WHOLE.end(), folded) != WHOLE.end()) return true;
    if (!folded.starts_with("com") && !folded.starts_with("lpt")) return false;
    const std::string_view digit = folded.substr(3);
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    // Two bytes after the prefix count only in these three forms: com1 is reserved, com10 is not.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// The folder's text with each run of separators as one and no trailing one (the root
// stays "/"): the spellings that name one folder component by component.
std::string listing_key(std::string_view folder) {
    // "/a//b/" becomes "/a/b" and "//" becomes "/". Dot components and links are not resolved.
    std::string out;
    out.reserve(folder.size());
    for (const char c : folder)
        if (c != '/' || out.empty() || out.back() != '/') out.push_back(c);
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The name without its extension, as the file system splits it (".jpg" has none).
std::string_view listing_stem(std::string_view name) {
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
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

// Tells whether listing_key would return the text unchanged, so that a lookup can skip building a
// string. The two must agree, or a noted folder would not be found.
bool listing_plain_key(std::string_view folder) {
    if (folder.size() > 1 && folder.back() == '/') return false;
    return folder.find("//") == std::string_view::npos;
}

}  // namespace

// Tells whether a name can be compared by its text alone. On some volumes a name such as
// PHOTO~1.JPG, or one with a dot or space at its end, reaches a file listed under another text.
bool plain_name(std::string_view name) {
    if (name.empty() || !all_ascii(name)) return false;
    if (name.find_first_of(":~") != std::string_view::npos) return false;
    return name.back() != '.' && name.back() != ' ';
}

// The exact names are built for every listing, the lower-cased names and stems only while trusted
// holds. Without them has_lower and photos_with_stem find nothing, so callers check trusted before
// reading that as absence.
Listed::Listed(const std::vector<walk::Listed>& entries, bool complete) : trusted(complete) {
    std::size_t bytes = 0;
    for (const auto& entry : entries) bytes += entry.name.size();
    names_text_.reserve(bytes);
    names_.reserve(entries.size());
    for (const auto& entry : entries) {
        if (!base::is_valid_utf8(entry.name)) {
            // The name is left out of the tables, so a failed search no longer proves that the
            // folder lacks a file.
            trusted = false;
            continue;
        }
        if (!all_ascii(entry.name)) trusted = false;
        // Positions rather than views: the finished object is moved into the map, and a moved
        // string may hold its bytes elsewhere.
        names_.push_back({{static_cast<std::uint32_t>(names_text_.size()), static_cast<std::uint32_t>(entry.name.size())},
                          entry.kind});
        names_text_ += entry.name;
    }
    const auto name_less = [&](const Name& a, const Name& b) { return in(names_text_, a.text) < in(names_text_, b.text); };
    const auto name_same = [&](const Name& a, const Name& b) { return in(names_text_, a.text) == in(names_text_, b.text); };
    // The last listing of a name holds: reversed before the stable sort, the first of equals is it.
    std::reverse(names_.begin(), names_.end());
    std::stable_sort(names_.begin(), names_.end(), name_less);
    names_.erase(std::unique(names_.begin(), names_.end(), name_same), names_.end());
    if (!trusted) return;

    // Trusted names are ASCII: lower-cased in place of a copy each.
    lower_text_ = names_text_;
    // Lower-casing ASCII keeps every length, so the positions taken from names_ fit this text too.
    for (char& c : lower_text_) c = base::ascii_lower(c);
    lower_.reserve(names_.size());
    for (const auto& name : names_) lower_.push_back(name.text);
    const auto lower_less = [&](Span a, Span b) { return in(lower_text_, a) < in(lower_text_, b); };
    std::sort(lower_.begin(), lower_.end(), lower_less);
    // A.JPG and a.jpg become one entry here.
    lower_.erase(std::unique(lower_.begin(), lower_.end(),
                             [&](Span a, Span b) { return in(lower_text_, a) == in(lower_text_, b); }),
                 lower_.end());
    // Only photo files can claim a stem; a name's stem is the start of its text.
    for (const Span name : lower_) {
        const std::string_view lower = in(lower_text_, name);
        if (listing_photo_name(lower))
            stems_.push_back({{name.at, static_cast<std::uint32_t>(listing_stem(lower).size())}, 1});
    }
    const auto stem_less = [&](const Stem& a, const Stem& b) { return in(lower_text_, a.text) < in(lower_text_, b.text); };
    std::sort(stems_.begin(), stems_.end(), stem_less);
    // Equal stems are neighbours now and are counted together in place. If jpg and dng are both
    // photo extensions, img_1.jpg and img_1.dng leave one stem img_1 with 2 photos. The write
    // position never passes i, so no unread entry is overwritten.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < stems_.size(); ++i) {
        if (kept && in(lower_text_, stems_[kept - 1].text) == in(lower_text_, stems_[i].text))
            ++stems_[kept - 1].photos;
        else
            stems_[kept++] = stems_[i];
    }
    stems_.resize(kept);
}

// Compares bytes, case included: no value means not listed under this spelling, not that the file
// is absent.
std::optional<walk::EntryKind> Listed::kind_of(std::string_view name) const {
    const auto it = std::lower_bound(names_.begin(), names_.end(), name,
                                     [&](const Name& n, std::string_view want) { return in(names_text_, n.text) < want; });
    if (it == names_.end() || in(names_text_, it->text) != name) return std::nullopt;
    return it->kind;
}

// The argument must already be lower-cased, as must the stem given to photos_with_stem.
bool Listed::has_lower(std::string_view lower) const {
    const auto it = std::lower_bound(lower_.begin(), lower_.end(), lower,
                                     [&](Span n, std::string_view want) { return in(lower_text_, n) < want; });
    return it != lower_.end() && in(lower_text_, *it) == lower;
}

std::uint32_t Listed::photos_with_stem(std::string_view lower_stem) const {
    const auto it = std::lower_bound(stems_.begin(), stems_.end(), lower_stem,
                                     [&](const Stem& s, std::string_view want) { return in(lower_text_, s.text) < want; });
    return it != stems_.end() && in(lower_text_, it->text) == lower_stem ? it->photos : 0;
}

void Listing::note(const std::filesystem::path& folder, const std::vector<walk::Listed>& entries, bool complete) {
    Listed listed(entries, complete);
    listed.text = base::is_valid_utf8(folder.native());
    // Noting a folder again, under any spelling with the same key, replaces its earlier listing.
    folders_.insert_or_assign(listing_key(folder.native()), std::move(listed));
}

// Gives null for a path without a slash or a folder never noted. The name is a view into path and
// lives only as long as its text.
const Listed* Listing::parent_of(std::string_view path, std::string_view& name) const {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return nullptr;  // no parent
    name = path.substr(slash + 1);
    std::string_view parent = path.substr(0, slash);
    // For "/a.jpg" the part before the slash is empty, yet the folder is the root.
    if (parent.empty()) parent = "/";
    const auto folder = listing_plain_key(parent) ? folders_.find(parent) : folders_.find(listing_key(parent));
    return folder == folders_.end() ? nullptr : &folder->second;
}

// True only when the listing proves that no other photo name shares the stem; false also covers
// not knowing.
bool Listing::lone_stem(std::string_view path) const {
    std::string_view name;
    const Listed* listed = parent_of(path, name);
    if (!listed || !listed->trusted || !plain_name(name)) return false;
    const std::string lower = base::ascii_lower(name);
    const std::uint32_t shared = listed->photos_with_stem(listing_stem(lower));
    const bool own = listed->has_lower(lower) && listing_photo_name(lower);
    // The photo itself may be the one holder of its stem. With a.jpg listed alone the count is 1
    // and passes, and a second photo a.dng would make it 2. If the path is not listed as a photo,
    // a single holder is already another file.
    return shared <= (own ? 1u : 0u);
}

// True is a promise that neither sidecar name is listed in any mix of case; false only means that
// the caller has to search.
bool Listing::no_sidecar(std::string_view path) const {
    std::string_view name;
    const Listed* listed = parent_of(path, name);
    // Where `kind` would answer unknown for some spelling of a sidecar name, the search must ask.
    if (!listed || !listed->trusted || !listed->text || !plain_name(name) || reserved_device(name)) return false;
    // Both sidecar names, lower-cased, on the stack when they fit (asked once per photo).
    constexpr std::string_view XMP = ".xmp";
    std::array<char, 256> room;
    std::string long_name;
    char* lower = room.data();
    // Names of up to 252 bytes fit in the array with the suffix; longer ones take the string.
    if (name.size() + XMP.size() > room.size()) {
        long_name.resize(name.size() + XMP.size());
        lower = long_name.data();
    }
    std::transform(name.begin(), name.end(), lower, [](char c) { return base::ascii_lower(c); });
    std::copy(XMP.begin(), XMP.end(), lower + name.size());
    if (listed->has_lower(std::string_view(lower, name.size() + XMP.size()))) return false;
    const std::size_t stem = listing_stem(name).size();
    // For IMG.JPG the buffer held img.jpg.xmp and now starts with img.xmp. The stem is never
    // longer than the name, so the suffix still fits.
    std::copy(XMP.begin(), XMP.end(), lower + stem);
    return !listed->has_lower(std::string_view(lower, stem + XMP.size()));
}

Answer Listing::kind(std::string_view path) const {
    std::string_view name;
    const Listed* listed = parent_of(path, name);
    if (!listed || name.empty()) return Unknown{};
    // The folder's key is its own text: valid when the folder's was.
    if (!listed->text || !base::is_valid_utf8(name)) return Unknown{};
    // Asked before the tables, so even a device name that is listed stays unknown.
    if (reserved_device(name)) return Unknown{};
    // An exact match holds even in an incomplete listing; only absence needs trusted.
    if (const auto kind = listed->kind_of(name)) return *kind;
    if (listed->trusted && plain_name(name))
        return listed->has_lower(base::ascii_lower(name)) ? Answer{Unknown{}} : Answer{Absent{}};
    return Unknown{};
}

}  // namespace zorva::engine::sync
