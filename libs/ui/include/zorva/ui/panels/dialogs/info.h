#pragma once
// The read-only dialogs: About with its three tabs, What's New over the release notes the
// program carries, System Info with its copy button, and All Metadata with its filter; and
// the pure pieces they are drawn from.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::state::dialogs {
struct SystemInfo;
struct AllMetadata;
}  // namespace zorva::ui::state::dialogs

namespace zorva::ui::panels::dialogs {

// About's tabs, in the toolkit's memory under "about_tab" (About when absent).
enum class AboutTab : std::uint8_t { About = 0, Contributors = 1, Models = 2 };
inline constexpr float ABOUT_MIN_WIDTH = 680;
// Where the program's licence is published.
inline constexpr std::string_view LICENCE_ADDRESS = "https://kelvara-zorva.org/licence";

// "Version 0.9.1 — a photo library and raw developer".
std::string about_version_text(i18n::Locale language);
// Where the program comes from and the licences of its code and of `fonts` (the carried
// families, " / " between them).
std::string about_credits_text(i18n::Locale language, std::string_view fonts);

// The release notes, newest first: "## " a date, "### " a change, "- " a bullet, an indented
// line a bullet's continuation.
std::string_view release_notes();
enum class NoteKind : std::uint8_t { Date, Change, Bullet, Continuation };
struct NoteLine {
    NoteKind kind;
    std::string key;  // the English text after its mark, the key of its translation
    bool operator==(const NoteLine&) const = default;
};
// What one line of the notes (a line feed's CR dropped) draws; none for an empty line and
// the document's title, which the window's title says.
std::optional<NoteLine> note_line(std::string_view line);
// The line as drawn, translated: a bullet after "•  ", bullets and continuations without
// their backticks. What's New draws a bullet's continuations joined to it.
std::string shown_note(const NoteLine& line);

// System Info's clipboard text: "label: value" and a line feed per pair.
std::string system_info_text(std::span<const std::pair<std::string, std::string>> rows);

// All Metadata's fields that hold the filter (trimmed, in any letter case) in their name or
// value: the "exif" entries grouped by runs of one group, then the "xmp" entries as "XMP".
struct MetadataField {
    std::string name, value;
    bool operator==(const MetadataField&) const = default;
};
struct MetadataGroup {
    std::string name;
    std::vector<MetadataField> fields;
    bool operator==(const MetadataGroup&) const = default;
};
std::vector<MetadataGroup> metadata_groups(const nlohmann::json& metadata, std::string_view filter);

void about_body(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
void whats_new_body(kit::Ui& ui, const theme::Tokens& tokens);
void system_info_body(kit::Ui& ui, const theme::Tokens& tokens, const state::dialogs::SystemInfo& d);
void all_metadata_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::AllMetadata& d);

}  // namespace zorva::ui::panels::dialogs
