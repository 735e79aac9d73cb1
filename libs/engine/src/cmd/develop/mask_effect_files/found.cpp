// Reading one file or archive member of an import by its extension: the program's own
// mask-effect files, Camera Raw local presets and Lightroom local templates; archives are
// opened one level deep.

#include <variant>

#include "local_read.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/presets/import.h"
#include "zorva/foreign/zip.h"

namespace zorva::engine::cmd::mask_effect_files {
namespace {

namespace fs = std::filesystem;

// Turns the bytes of one file into presets or a noted failure, choosing the reader by the name's
// extension. A plain file goes from found_in through parse_bytes to take, which appends to the
// caller's lists; a ".zip" is unpacked first and found_in_members runs the same two steps on each
// member. A read ends as presets, as an error message or as NotRecognised, and only the last makes
// take return false, so a caller can tell a foreign file from a broken one of a known kind.
struct NotRecognised {};
using Read = std::variant<std::vector<LocalPreset>, std::string, NotRecognised>;

std::string_view file_name_of(std::string_view name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The extension with its dot, ASCII letters lower-cased; empty for none (".xmp" has none).
std::string ext_of(std::string_view name) {
    return base::ascii_lower(fs::path(std::string(file_name_of(name))).extension().string());
}

std::string stem_of(std::string_view name) {
    const std::string stem = base::to_valid_utf8(fs::path(std::string(file_name_of(name))).stem().string());
    return stem.empty() ? std::string("Effect") : stem;
}

// Two layers of result are flattened here: an empty optional means the text is some other kind of
// document, while an error inside it means the right kind that could not be read and so must be
// reported.
Read one_preset(std::optional<std::expected<LocalPreset, base::ErrorCause>> read) {
    if (!read) return NotRecognised{};
    if (!*read) return std::move(read->error().message);
    return std::vector<LocalPreset>{std::move(**read)};
}

Read parse_bytes(std::string_view name, std::string_view bytes) {
    const std::string ext = ext_of(name);
    if (ext == ".xmp") return one_preset(read_if_local_xmp(base::to_valid_utf8(bytes), stem_of(name)));
    if (ext == ".lrtemplate") return one_preset(read_if_lr_local_template(base::to_valid_utf8(bytes), stem_of(name)));
    if (ext == ".bneffect") {
        auto effects = parse_file(bytes);
        if (!effects) return std::move(effects.error().message);
        std::vector<LocalPreset> out;
        for (auto& e : *effects) out.emplace_back(std::move(e), std::vector<std::string>{});
        return out;
    }
    // A ".zip" inside an archive ends here too, since no branch above opens one; that keeps
    // archives to one level.
    return NotRecognised{};
}

// Whether the read counted: presets pushed, or a failure noted.
bool take(Read read, std::string_view name, std::string_view file, std::string_view dir,
          const std::optional<std::string>& group, std::vector<Found>& found, std::vector<Failure>& failed) {
    if (auto* message = std::get_if<std::string>(&read)) {
        failed.emplace_back(std::string(file), std::move(*message));
        return true;
    }
    auto* presets = std::get_if<std::vector<LocalPreset>>(&read);
    if (!presets) return false;
    const bool own_file = ext_of(name) == ".bneffect";
    for (auto& [effect, unmapped] : *presets) {
        // A kept preset is never tried as a divider and holds on to its own group unless the
        // caller names one. The program's own files are kept even when the group is empty.
        const bool keep = own_file || !effect.group.empty();
        found.push_back(Found{std::move(effect), std::move(unmapped), std::string(file), std::string(dir), group, keep});
    }
    return true;
}

}  // namespace

bool found_in(std::string_view file, std::string_view bytes, std::optional<std::string> group,
              std::vector<Found>& found, std::vector<Failure>& failed) {
    if (ext_of(file) != ".zip") {
        // Dividers are matched to presets by comparing this folder text: "/fx/Soft/10 Glow.xmp"
        // gives "/fx/Soft", so a divider in "/fx/Hard" has no hold on it.
        const std::string dir = base::to_valid_utf8(fs::path(std::string(file)).parent_path().string());
        return take(parse_bytes(file, bytes), file, file, dir, group, found, failed);
    }
    // An unreadable archive is no mask-effect material; why it is unreadable is not told.
    const auto members = foreign::read_zip(bytes);
    if (!members) return false;
    return found_in_members(file, *members, std::move(group), found, failed);
}

bool found_in_members(std::string_view file, const std::vector<foreign::ZipMember>& members,
                      std::optional<std::string> group, std::vector<Found>& found, std::vector<Failure>& failed) {
    // The nearest name wins: the member's folder inside the archive, then the archive's own stem,
    // then the group handed in.
    const std::optional<std::string> archive_group = effect_group_from_dir(stem_of(file)).or_else([&] { return group; });
    bool counted = false;
    for (const auto& member : members) {
        const auto slash = member.name.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : member.name.substr(0, slash);
        const auto member_group = effect_group_from_dir(folder).or_else([&] { return archive_group; });
        const std::string label = std::string(file) + "/" + member.name;
        const std::string dir = std::string(file) + "/" + folder;
        // The call to take must stay on the left of the "or": with counted first, short-circuiting
        // would skip all members after the first one that counted.
        counted = take(parse_bytes(member.name, member.bytes), member.name, label, dir, member_group, found, failed) ||
                  counted;
    }
    return counted;
}

}  // namespace zorva::engine::cmd::mask_effect_files
