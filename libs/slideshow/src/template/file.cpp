// One template file: read from its bytes, written in its canonical form.

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/slideshow/template.h"
#include "zorva/fsx/read.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "../refuse.h"

namespace zorva::slideshow::templates {

namespace {

using Json = nlohmann::json;

// Any other top-level key refuses the file. The list in parse's message is written out separately
// and must be kept in step.
constexpr std::string_view KEYS[] = {"description", "format", "layout", "name", "overlays", "playback", "titles",
                                     "version"};

std::string too_large(std::uint64_t bytes) {
    return fmt::format("{} bytes is too large for a slideshow template (at most {} KB)", bytes, MAX_FILE_BYTES / 1024);
}

std::string path_text(const std::filesystem::path& path) { return base::to_valid_utf8(path.native()); }

std::string compact(const Json& value) { return zorva::json::dump_text_replacing(value); }

// Succeeds only for exactly VERSION. A higher number gets the advice to update, a lower one the
// last message. So does 1.0, since the JSON reader keeps it as a floating-point number.
std::expected<void, base::ErrorCause> check_version(const Json* version) {
    if (!version) return failure(base::ErrorKind::Malformed, "no `version`");
    if (version->is_number_unsigned() || (version->is_number_integer() && version->get<std::int64_t>() > 0)) {
        // The test above has ruled out negative numbers, which would turn into huge ones here and
        // pass for a newer version.
        const auto n = version->get<std::uint64_t>();
        if (n == VERSION) return {};
        if (n > VERSION)
            return failure(base::ErrorKind::Malformed, fmt::format("made by a newer Kelvara Zorva (template version {}; this one reads "
                                               "version {}): update Kelvara Zorva to use it",
                                               n, VERSION));
    }
    return failure(base::ErrorKind::Malformed, fmt::format("`version` must be a whole number from 1, not {}", compact(*version)));
}

// The result points into object and lives no longer than it. A key set to null gives a pointer to
// a null value, not a null pointer, so parse tests for both where null is allowed.
const Json* member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

// The checks run from the outside in. The version must be settled before the keys, so that a newer
// file with a key unknown here is reported as newer and not for that key.
std::expected<Parsed, base::ErrorCause> parse(std::string_view bytes) {
    if (bytes.size() > MAX_FILE_BYTES) return failure(base::ErrorKind::TooLarge, too_large(bytes.size()));
    if (!base::is_valid_utf8(bytes)) return failure(base::ErrorKind::Malformed, "not a slideshow template (not UTF-8 text)");
    // The mark is valid UTF-8, so the check above lets it through. Only the view moves past it;
    // the caller's bytes stay as they are.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    while (bytes.starts_with(BOM)) bytes.remove_prefix(BOM.size());
    auto value = json::parse_value(bytes);
    if (!value) return failure(base::ErrorKind::Malformed, "not a slideshow template: " + value.error().message());
    const Json& object = *value;
    if (!object.is_object()) return failure(base::ErrorKind::Malformed, "not a slideshow template (not a JSON object)");

    const Json* format = member(object, "format");
    if (!format || !format->is_string())
        return failure(base::ErrorKind::Malformed, fmt::format("not a slideshow template (no `format`: \"{}\")", FORMAT));
    if (const auto& text = format->get_ref<const std::string&>(); text != FORMAT)
        return failure(base::ErrorKind::Malformed, fmt::format("not a slideshow template (format `{}`, expected `{}`)", text, FORMAT));
    if (auto version = check_version(member(object, "version")); !version) return std::unexpected(version.error());
    for (const auto& [key, _] : object.items())
        if (std::ranges::find(KEYS, key) == std::end(KEYS))
            return failure(base::ErrorKind::Malformed, fmt::format(
                "unknown key `{}` (format, version, name, description, playback, layout, overlays, titles)", key));

    Parsed out;
    if (const Json* name = member(object, "name"); name && !name->is_null()) {
        if (!name->is_string()) return failure(base::ErrorKind::Malformed, fmt::format("`name` must be text, not {}", compact(*name)));
        const auto& text = name->get_ref<const std::string&>();
        // A name that is absent, null or blank leaves out.name empty for the caller to fill:
        // builtins uses the id, read_file and folder_template the file name. Any other name must
        // pass valid_name or the file is refused.
        if (!base::trim_white(text).empty()) {
            auto valid = valid_name(text);
            if (!valid) return failure(base::ErrorKind::Malformed, std::move(valid.error().message));
            out.name = std::move(*valid);
        }
    }
    if (const Json* description = member(object, "description"); description && !description->is_null()) {
        if (!description->is_string())
            return failure(base::ErrorKind::Malformed, fmt::format("`description` must be text, not {}", compact(*description)));
        out.description = clean_text(description->get_ref<const std::string&>(), MAX_DESCRIPTION);
    }
    auto look = SlideLook::from_sections(object);
    // A section a file gives is not the caller's value: the file is what breaks the rules.
    if (!look) return failure(base::ErrorKind::Malformed, std::move(look.error().message));
    out.look = std::move(*look);
    return out;
}

Json doc(std::string_view name, std::string_view description, const SlideLook& look) {
    // The sections come first so that the keys set below win over any of the same name. An empty
    // description is left out, which parse allows.
    Json out = look.sections();
    out["format"] = FORMAT;
    out["version"] = VERSION;
    out["name"] = name;
    if (!description.empty()) out["description"] = description;
    return out;
}

std::string text_of(const Json& doc) { return zorva::json::dump_text_replacing(doc, 2); }

std::expected<void, base::ErrorCause> write_json(const std::filesystem::path& path, const Json& doc) {
    const auto folder = path.parent_path();
    // A bare file name has an empty parent path, so there is nothing to create. A folder that
    // already exists is no error for create_directories.
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return failure(base::kind_of_errno(ec.value()), fmt::format("{}: {}", path_text(folder), ec.message()));
    }
    if (auto written = fsx::replace(path, text_of(doc)); !written)
        return failure(written.error().kind(), fmt::format("{}: {}", path_text(path), written.error().message()));
    return {};
}

std::expected<Parsed, base::ErrorCause> read_file(const std::filesystem::path& path) {
    const std::string shown = path_text(path);
    struct stat st {};
    // stat follows links, so a link to a regular file passes, while a folder or a FIFO is refused
    // before anything is read.
    if (::stat(path.c_str(), &st) != 0)
        return failure(base::kind_of_errno(errno), fmt::format("{}: {}", shown, fsx::IoError::from_errno(errno).message()));
    if (!S_ISREG(st.st_mode)) return failure(base::ErrorKind::Invalid, fmt::format("{}: not a file", shown));
    // Checked before reading so that the message can give the real size. read_regular gets the
    // limit as well, because the file may grow in between.
    if (static_cast<std::uint64_t>(st.st_size) > MAX_FILE_BYTES)
        return failure(base::ErrorKind::TooLarge, fmt::format("{}: {}", shown, too_large(static_cast<std::uint64_t>(st.st_size))));
    auto bytes = fsx::read_regular(path, MAX_FILE_BYTES);
    if (!bytes) return failure(bytes.error().kind(), fmt::format("{}: {}", shown, bytes.error().message()));
    auto parsed = parse(*bytes);
    if (!parsed) return std::unexpected(prefixed(shown, std::move(parsed.error())));
    if (!parsed->name) {
        // "Beach.json" without a name becomes "Beach". If even the cleaned stem isn't a valid
        // name, parsed->name stays empty and the caller must allow for that.
        auto from_file = valid_name(clean_text(base::to_valid_utf8(path.stem().native()), MAX_NAME));
        if (from_file) parsed->name = std::move(*from_file);
    }
    return parsed;
}

}  // namespace zorva::slideshow::templates
