#pragma once
// The about dialog's credits: the contributors (a grab bag of names or a sortable table) and
// the model rows, from data built into the program; and the number formats both use.

#include <compare>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::credits {

struct Contributor {
    std::string username;
    std::string first_commit;  // "2026-01-02T03:04:05Z", may be empty
    std::string last_commit;
    std::optional<std::string> display_name;
    std::optional<std::string> real_name;
    std::uint64_t merged_prs = 0, commits = 0, lines_added = 0, lines_deleted = 0, binary_added = 0,
                  binary_removed = 0;

    // The one-line summary in the current language (the name link's hover text).
    std::string summary() const;
};

struct ModelCredit {
    std::string company, model, version;
    std::uint64_t commits = 0, lines_added = 0, lines_deleted = 0;
};

struct CreditsData {
    std::vector<Contributor> contributors;
    std::vector<ModelCredit> models;
    std::uint64_t total_commits = 0;
    std::string profile_prefix;  // a contributor's page is this followed by the user name
};

// The data built into the program (read once).
const CreditsData& built_in();
// Reads the data's JSON text; none when it is not one.
std::optional<CreditsData> parse(std::string_view json_text);

enum class CreditColumn : std::uint8_t {
    Name, MergedPrs, Commits, LinesAdded, LinesDeleted, LineDelta, BinaryAdded, BinaryRemoved, FirstCommit, LastCommit
};
inline constexpr std::size_t COLUMN_COUNT = 10;
// Header ("PRs") and long label ("Merged PRs"), English.
std::string_view header(CreditColumn c);
std::string_view long_label(CreditColumn c);
// Names and dates read earliest or A first; counts largest first.
bool ascending_by_default(CreditColumn c);

enum class NameShown : std::uint8_t { Username, DisplayName, RealName };
enum class CreditsLayout : std::uint8_t { GrabBag, Table };

// The contributors view's state, in the toolkit's memory under "credits_view".
struct View {
    bool ascending = true;
    CreditsLayout layout = CreditsLayout::GrabBag;
    NameShown name_shown = NameShown::Username;
    CreditColumn sort = CreditColumn::FirstCommit;
    bool operator==(const View&) const = default;
};
kit::Id view_id();

// "1,234,567": commas between groups of three digits, whatever the language.
std::string group(std::uint64_t n);
// "+1,500", "−1,500" (U+2212); a magnitude beyond 64 bits shows as the largest.
std::string signed_text(__int128 n);

// The name shown: the chosen name when present, else "@" and the user name.
std::string shown_name(const Contributor& c, NameShown shown);
// A cell of the table ("—" for an empty date).
std::string cell_text(const Contributor& c, CreditColumn column);
std::strong_ordering compare(const Contributor& a, const Contributor& b, NameShown shown, CreditColumn column);
// All records in display order (stable; ties by name ascending, then user name, never reversed).
std::vector<const Contributor*> sorted(std::span<const Contributor> contributors, NameShown shown, CreditColumn column,
                                       bool ascending);
// "72.3%": commits × 100 / total, the total raised to the largest row.
std::string share(std::uint64_t commits, std::uint64_t total, std::span<const ModelCredit> models);
// The summary line above the names, in the current language.
std::string summary_line(std::size_t contributors, std::uint64_t total_commits);

// Opens a link through the application's link service.
using OpenLink = std::function<void(std::string_view link)>;

// The contributors view of `data`; a click on a name opens prefix + user name.
void contributors_ui(kit::Ui& ui, const CreditsData& data, const OpenLink& open);
void contributors_ui(const ViewScope& scope, kit::Ui& ui);
void models_ui(kit::Ui& ui, const CreditsData& data);
void models_ui(kit::Ui& ui);

}  // namespace zorva::ui::credits
