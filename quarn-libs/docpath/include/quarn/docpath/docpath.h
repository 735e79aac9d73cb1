#pragma once
// Paths that a document stored as text on another machine (Windows drive paths, network
// shares, Unix paths, "file:" URLs) turned into path text, or refused with a reason a user can
// read. Pure text work on UTF-8: no file system, no locale.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarn::docpath {

// Why a stored path can't be used.
enum class Refused { Remote, Device, NotFile, Invalid };

// "the path is on another computer", ...
std::string_view display(Refused why) noexcept;

// The anchor of a parsed path.
struct Relative {
    friend bool operator==(const Relative&, const Relative&) = default;
};
struct Rooted {
    friend bool operator==(const Rooted&, const Rooted&) = default;
};
struct DriveRelative {
    char letter;
    friend bool operator==(const DriveRelative&, const DriveRelative&) = default;
};
struct Drive {
    char letter;
    friend bool operator==(const Drive&, const Drive&) = default;
};
struct VerbatimDrive {
    char letter;
    friend bool operator==(const VerbatimDrive&, const VerbatimDrive&) = default;
};
struct Share {
    std::string server, share;
    bool verbatim = false;
    friend bool operator==(const Share&, const Share&) = default;
};
using Root = std::variant<Relative, Rooted, DriveRelative, Drive, VerbatimDrive, Share>;

struct Parsed {
    Root root;
    std::vector<std::string> components;  // after the root, in order
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// The stored text as a path, anchored on `base` (the document's own path) where the stored
// form is relative to it.
std::expected<std::string, Refused> resolve(std::string_view stored, std::optional<std::string_view> base = std::nullopt);

// The text's root and components; `device_check` refuses Windows device names and components
// made only of dots and spaces.
std::expected<Parsed, Refused> parse(std::string_view text, bool device_check);

// The text after a share's two leading separators.
std::expected<Parsed, Refused> parse_share(std::string_view text, bool verbatim, bool device_check);

// The pieces between "/" and "\" separators, empty ones dropped.
std::expected<std::vector<std::string>, Refused> comps(std::string_view text, bool device_check);

// The pieces between "\" separators only, for the verbatim forms.
std::expected<std::vector<std::string>, Refused> verbatim_comps(std::string_view text, bool device_check);

bool is_sep(char c) noexcept;

// CON, NUL, COM1, LPT², CONOUT$ ... before any extension or stream name.
bool is_dos_device(std::string_view component) noexcept;

// The parsed path's components without the last one.
std::vector<std::string> folder(const Parsed& parsed);

// The "%XX" escapes of a URL decoded: a run of escapes that is UTF-8 as a whole becomes that
// text, any other run byte by byte as Windows-1252.
std::string percent_decode(std::string_view text);

}  // namespace quarn::docpath
