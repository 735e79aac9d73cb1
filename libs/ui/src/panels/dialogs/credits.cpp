/*
 * Parses contributor and model credits from JSON text and draws them in two views: contributors as
 * a run of names or a sortable table, and models as a grid. The built-in data is parsed once and
 * kept for the life of the program, and the drawn rows are pointers into it. In each frame the
 * contributor view loads its View from the context's temporary store, lets the controls change it,
 * sorts, draws and stores it back. A click on a table header therefore reorders the rows one frame
 * later, while a change in the controls shows at once.
 */
#include "zorva/ui/panels/dialogs/credits.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/widgets/picker_cells.h"
#include "zorva/base/unicode.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/panels/dialogs/lists.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::credits {

// The data's JSON text carried in the program.
std::string_view carried_text();

namespace {

using i18n::Locale;
using kit::Response;
using kit::Ui;

// Room under a list's last row, whose text reaches a little below the row.
constexpr float BOTTOM_MARGIN = 6;

// The header stands over a table column; the long label serves the sort list and the header's
// hover text. COLUMNS is indexed by the numeric value of a CreditColumn, so its order has to
// follow that enum. Both texts are English keys that pass through i18n::tr when drawn.
struct ColumnText {
    std::string_view header, long_label;
};
// translated
constexpr std::array<ColumnText, COLUMN_COUNT> COLUMNS{{
    {"Name", "Name (A\u2013Z)"},
    {"PRs", "Merged PRs"},
    {"Commits", "Commits"},
    {"+LOC", "Lines added"},
    {"\u2212LOC", "Lines deleted"},
    {"\u0394LOC", "Line delta"},
    {"+Bin", "Binary assets added"},
    {"\u2212Bin", "Binary assets removed"},
    {"First", "First commit"},
    {"Last", "Last commit"},
}};

// translated
constexpr std::array<std::string_view, 3> NAME_LABELS{"Username", "Display name", "Real name"};
// translated
constexpr std::array<std::string_view, 2> LAYOUT_LABELS{"Grab bag", "Table"};
// translated
constexpr std::array<std::string_view, 6> MODEL_HEADERS{"Company", "Model", "Version", "Commits", "% of all commits",
                                                        "Lines +/\u2212"};

// Indexed by i18n::language(), so the entries must stay in Locale's order. Each template takes the
// same ten arguments in the order Contributor::summary passes them. They go through fmt::runtime,
// so the compiler doesn't check the placeholders: one too many throws fmt::format_error when the
// text is built. An entry left off the end still compiles and yields empty text for that language.
constexpr std::array<std::string_view, Locale::COUNT> SUMMARY_TEMPLATES{
    "@{}: {} PRs, {} commits, +{} / \u2212{} lines (\u0394 {}), +{} / \u2212{} binary assets, {} \u2013 {}",
    "@{}：{} 个 PR，{} 次提交，+{} / \u2212{} 行（\u0394 {}），+{} / \u2212{} 个二进制资源，{} \u2013 {}",
    "@{}：{} 個 PR，{} 次提交，+{} / \u2212{} 行（\u0394 {}），+{} / \u2212{} 個二進位資產，{} \u2013 {}",
    "@{}：PR {}件、コミット {}件、+{} / \u2212{} 行（\u0394 {}）、バイナリアセット +{} / \u2212{}、{} \u2013 {}",
    "@{}: {} PRs, {} commits, +{} / \u2212{} linhas (\u0394 {}), +{} / \u2212{} arquivos binários, {} \u2013 {}",
    "@{}: {} PR, {} commits, +{} / \u2212{} líneas (\u0394 {}), +{} / \u2212{} recursos binarios, {} \u2013 {}",
    "@{}: {} PRs, {} Commits, +{} / \u2212{} Zeilen (\u0394 {}), +{} / \u2212{} Binärdateien, {} \u2013 {}",
    "@{}: PR: {}, коммитов: {}, строк: +{} / \u2212{} (\u0394 {}), бинарных файлов: +{} / \u2212{}, {} \u2013 {}",
    "@{} : {} PR, {} commits, +{} / \u2212{} lignes (\u0394 {}), +{} / \u2212{} ressources binaires, {} \u2013 {}",
    "@{}: PR: {}, комітів: {}, рядків: +{} / \u2212{} (\u0394 {}), двійкових ресурсів: +{} / \u2212{}, {} \u2013 {}",
    "@{}: {} PR, {} zatwierdzeń, +{} / \u2212{} wierszy (\u0394 {}), +{} / \u2212{} zasobów binarnych, {} \u2013 {}",
    "@{}: {} PR, {} commitů, +{} / \u2212{} řádků (\u0394 {}), +{} / \u2212{} binárních souborů, {} \u2013 {}",
    "@{}: {} PR, {} commit, +{} / \u2212{} righe (\u0394 {}), +{} / \u2212{} risorse binarie, {} - {}",
    "@{}: PR: {}, კომიტი: {}, სტრიქონი: +{} / \u2212{} (\u0394 {}), ბინარული ფაილი: +{} / \u2212{}, {} \u2013 {}",
};

// Also indexed by language. The first placeholder takes the number of contributors and the second
// the grouped commit total, as summary_line passes them.
constexpr std::array<std::string_view, Locale::COUNT> LINE_TEMPLATES{
    "{} contributors \u00b7 {} commits",
    "{} 位贡献者 \u00b7 {} 次提交",
    "{} 位貢獻者 \u00b7 {} 次提交",
    "コントリビューター {}人・コミット {}件",
    "{} colaboradores \u00b7 {} commits",
    "{} colaboradores \u00b7 {} commits",
    "{} Mitwirkende \u00b7 {} Commits",
    "Участников: {} \u00b7 коммитов: {}",
    "{} contributeurs \u00b7 {} commits",
    "Учасників: {} \u00b7 комітів: {}",
    "{} współtwórców \u00b7 {} zatwierdzeń",
    "Přispěvatelů: {} \u00b7 commitů: {}",
    "Collaboratori: {} \u00b7 commit: {}",
    "მონაწილე: {} \u00b7 კომიტი: {}",
};

// The calendar date of a date-time: its first 10 bytes when a character starts there.
std::string date_of(std::string_view text) {
    // A missing date shows as a dash, so a table cell is never blank.
    if (text.empty()) return "\u2014";
    // A byte of the form 10xxxxxx continues a UTF-8 character, and cutting in front of it would
    // leave half a character. Such text comes back whole, as does text of 10 bytes or fewer.
    // "2024-05-01T08:30:00Z" becomes "2024-05-01".
    if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) != 0x80) return std::string(text.substr(0, 10));
    return std::string(text);
}

// The difference of two unsigned 64-bit counts can reach almost 2^64 in either direction, which no
// signed 64-bit type holds, and an unsigned subtraction would wrap. With 5 lines added and 8
// deleted this gives -3.
__int128 delta(const Contributor& c) {
    return static_cast<__int128>(c.lines_added) - static_cast<__int128>(c.lines_deleted);
}

// The sort key for a name: leading @ signs are dropped and the rest is lowercased, so "@Zed" and a
// display name "zed" get the same key. A name made up only of @ signs makes find_first_not_of
// return npos; the min turns that into the size, so substr yields an empty key instead of
// throwing. The local string has to outlive the view taken of it.
std::string name_key(const Contributor& c, NameShown shown) {
    const std::string name = shown_name(c, shown);
    return base::to_lower(std::string_view(name).substr(std::min(name.find_first_not_of('@'), name.size())));
}

// Covers only the columns that hold a plain count. Name, the line delta and the two dates fall to
// the default and give 0, so callers must handle those four first, as cell_text and compare do.
std::uint64_t count(const Contributor& c, CreditColumn column) {
    switch (column) {
        case CreditColumn::MergedPrs: return c.merged_prs;
        case CreditColumn::Commits: return c.commits;
        case CreditColumn::LinesAdded: return c.lines_added;
        case CreditColumn::LinesDeleted: return c.lines_deleted;
        case CreditColumn::BinaryAdded: return c.binary_added;
        case CreditColumn::BinaryRemoved: return c.binary_removed;
        default: return 0;
    }
}

// An empty date sorts after every date.
std::strong_ordering dates(std::string_view a, std::string_view b) {
    // True when exactly one of the two is empty. Two empty dates go on to the comparison below and
    // come out equal.
    if (a.empty() != b.empty()) return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Byte order matches time order only for year-first, zero-padded text, such as "2023-12-31"
    // before "2024-01-02".
    return a.compare(b) <=> 0;
}

kit::Galley strong_galley(std::string_view text) {
    return kit::Galley::layout(text, {.size = 13, .family = theme::SEMIBOLD_FAMILY});
}

// A button showing `text` in strong type.
Response strong_button(Ui& ui, std::string_view text) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const kit::Galley g = strong_galley(text);
    // The padding is 12 wide and 6 high in total; the text is drawn at half of each, 6 and 3,
    // which centers it. Change the two places together.
    const auto [rect, r] = ui.allocate_exact_size(g.size() + kit::Vec2{12, 6}, kit::Sense::click_only());
    if (r.hovered()) ui.painter().rect_filled(rect, 3, t.control_hover);
    ui.painter().galley({rect.min.x + 6, rect.min.y + 3}, g, t.text_strong);
    ui.ctx().register_widget({r.id, kit::Role::Button, std::string(text), std::nullopt, false, true, std::nullopt, rect});
    return r;
}

// A link in the theme's accent, underlined while hovered.
Response link(Ui& ui, std::string_view text) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const kit::Galley g = kit::Galley::layout(text);
    const auto [rect, r] = ui.allocate_exact_size(g.size(), kit::Sense::click_only());
    ui.painter().galley(rect.min, g, t.accent);
    if (r.hovered()) {
        ui.painter().line_segment({rect.min.x, rect.max.y}, rect.max, {1, t.accent});
        ctx.set_cursor(kit::CursorIcon::PointingHand);
    }
    ctx.register_widget({r.id, kit::Role::Link, std::string(text), std::nullopt, false, r.enabled, std::nullopt, rect});
    return r;
}

// The address is built from the username whichever name is shown, by plain joining: the prefix
// must bring its own separator, so "people/" and "ann" give "people/ann". An empty `open` makes a
// click do nothing.
void name_link(Ui& ui, const Contributor& c, NameShown shown, const std::string& prefix, const OpenLink& open) {
    const Response r = link(ui, shown_name(c, shown));
    ui.on_hover_text(r, c.summary());
    if (r.clicked() && open) open(prefix + c.username);
}

// Choosing a column also resets the direction: A to Z for names, earliest first for dates, largest
// first for numbers. The sort list calls this even for the column already chosen, which drops an
// earlier reversal; the table header calls it only for a different column.
void choose_column(View& view, CreditColumn column) {
    view.sort = column;
    view.ascending = ascending_by_default(column);
}

// Edits `view` in place. contributors_ui calls it before sorting, so a new choice shapes the list
// drawn in the same frame.
void controls(Ui& ui, View& view) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    ui.horizontal_wrapped([&](Ui& row) {
        row.label(i18n::tr("Show"), t.text);
        for (std::size_t i = 0; i < NAME_LABELS.size(); ++i) {
            // The label's index is cast straight to the enum, so NAME_LABELS must keep NameShown's
            // order. The same holds for the columns and LAYOUT_LABELS further down.
            const auto shown = static_cast<NameShown>(i);
            if (row.selectable(view.name_shown == shown, i18n::tr(NAME_LABELS[i])).clicked()) view.name_shown = shown;
        }
        row.label("|", t.divider);
        row.label(i18n::tr("Sort"), t.text);
        widgets::combo_box(row, "credits_sort", i18n::tr(long_label(view.sort)), 180, [&](Ui& list) {
            for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
                const auto column = static_cast<CreditColumn>(i);
                if (list.selectable(view.sort == column, i18n::tr(long_label(column))).clicked()) choose_column(view, column);
            }
        });
        const Response reverse = widgets::arrow_button(row, "", view.ascending ? icons::Icon::ChevronUp : icons::Icon::ChevronDown,
                                                       false, "Reverse the order");
        row.on_hover_text(reverse, i18n::tr("Reverse the order"));
        if (reverse.clicked()) view.ascending = !view.ascending;
        row.label("|", t.divider);
        for (std::size_t i = 0; i < LAYOUT_LABELS.size(); ++i) {
            const auto layout = static_cast<CreditsLayout>(i);
            const Response r = row.selectable(view.layout == layout, i18n::tr(LAYOUT_LABELS[i]));
            // The registered name follows the index and not the enum value, so a change to the
            // order of LAYOUT_LABELS has to be carried over here too.
            widgets::register_widget(ctx, i == 0 ? "button:creditsGrabBag" : "button:creditsTable", r.rect);
            if (r.clicked()) view.layout = layout;
        }
    });
}

// Draws `rows` in the order given. They were sorted before the header cells handle clicks, so a
// click changes only `view`, and the rows follow once the caller has stored it and the next frame
// sorts again.
void table(Ui& ui, std::span<const Contributor* const> rows, View& view, const std::string& prefix, const OpenLink& open) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.grid("credits_table", COLUMN_COUNT, true, t.row, [&](kit::Grid& g) {
        for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
            const auto column = static_cast<CreditColumn>(i);
            g.cell([&](Ui& c) {
                const std::string_view text = i18n::tr(header(column));
                // Only the sorted column carries an arrow, up for ascending. Both kinds of button
                // return a Response, so the hover text and the click are handled once below.
                const Response r =
                    column == view.sort
                        ? widgets::arrow_button(c, text, view.ascending ? icons::Icon::ChevronUp : icons::Icon::ChevronDown,
                                                false)
                        : strong_button(c, text);
                c.on_hover_text(r, i18n::tr(long_label(column)));
                if (!r.clicked()) return;
                // A click on the sorted column flips its direction, and a click on another one
                // starts from that column's default. With Commits sorted largest first, clicking
                // Commits gives smallest first, and then clicking Name gives A to Z.
                if (column == view.sort) view.ascending = !view.ascending;
                else choose_column(view, column);
            });
        }
        g.end_row();
        for (const Contributor* row : rows) {
            for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
                const auto column = static_cast<CreditColumn>(i);
                g.cell([&](Ui& c) {
                    // Names bypass cell_text, which knows only the username form; the link honors
                    // the kind of name chosen in the controls.
                    if (column == CreditColumn::Name) name_link(c, *row, view.name_shown, prefix, open);
                    else c.label(cell_text(*row, column), t.text);
                });
            }
            g.end_row();
        }
    });
}

}  // namespace

// The argument order is fixed by SUMMARY_TEMPLATES. Only the line counts are grouped: 12345 added
// lines read "12,345", while 12345 commits read "12345". The delta brings its own sign, so the
// templates put none in front of it.
std::string Contributor::summary() const {
    return fmt::format(fmt::runtime(SUMMARY_TEMPLATES[i18n::language()]), username, merged_prs, commits,
                       group(lines_added), group(lines_deleted), signed_text(delta(*this)), binary_added, binary_removed,
                       date_of(first_commit), date_of(last_commit));
}

// Returns nullopt when the text isn't a JSON object or a field has a type that can't be converted.
// It is all or nothing: one bad entry loses the whole set. Missing fields fall back to zero or
// empty text, with the username as the one required field, and missing lists give empty ones.
std::optional<CreditsData> parse(std::string_view json_text) {
    const nlohmann::json v = zorva::json::parse_text_or_discarded(json_text);
    if (!v.is_object()) return std::nullopt;
    CreditsData data;
    try {
        data.total_commits = v.value("totalCommits", std::uint64_t{0});
        data.profile_prefix = v.value("profilePrefix", std::string());
        for (const nlohmann::json& c : v.value("contributors", nlohmann::json::array())) {
            Contributor r;
            // at() throws when the key is missing, unlike value(), so an entry without a username
            // ends in the catch below.
            r.username = c.at("username").get<std::string>();
            r.first_commit = c.value("firstCommit", std::string());
            r.last_commit = c.value("lastCommit", std::string());
            // Checked by hand because value() throws on a null. Here a null or a value of another
            // type leaves the optional unset, and shown_name then falls back to the username.
            if (c.contains("displayName") && c["displayName"].is_string()) r.display_name = c["displayName"];
            if (c.contains("realName") && c["realName"].is_string()) r.real_name = c["realName"];
            r.merged_prs = c.value("mergedPrs", std::uint64_t{0});
            r.commits = c.value("commits", std::uint64_t{0});
            r.lines_added = c.value("linesAdded", std::uint64_t{0});
            r.lines_deleted = c.value("linesDeleted", std::uint64_t{0});
            r.binary_added = c.value("binaryAdded", std::uint64_t{0});
            r.binary_removed = c.value("binaryRemoved", std::uint64_t{0});
            data.contributors.push_back(std::move(r));
        }
        // No model field is required: an empty object gives a ModelCredit with empty texts and
        // zero counts. An entry that isn't an object makes value() throw and fails the parse.
        for (const nlohmann::json& m : v.value("models", nlohmann::json::array())) {
            ModelCredit r;
            r.company = m.value("company", std::string());
            r.model = m.value("model", std::string());
            r.version = m.value("version", std::string());
            r.commits = m.value("commits", std::uint64_t{0});
            r.lines_added = m.value("linesAdded", std::uint64_t{0});
            r.lines_deleted = m.value("linesDeleted", std::uint64_t{0});
            data.models.push_back(std::move(r));
        }
    } catch (const nlohmann::json::exception&) {
        // Whatever was read before the exception is dropped with `data`, so callers never see a
        // partly filled result.
        return std::nullopt;
    }
    return data;
}

// Parsed on the first call and kept until the program ends, so references and pointers into it
// stay valid. Text that doesn't parse gives empty data, which contributors_ui answers with its
// message instead of a list.
const CreditsData& built_in() {
    static const CreditsData data = parse(carried_text()).value_or(CreditsData{});
    return data;
}

// Neither lookup checks its index, so `c` must be one of the COLUMN_COUNT columns.
std::string_view header(CreditColumn c) { return COLUMNS[static_cast<std::size_t>(c)].header; }
std::string_view long_label(CreditColumn c) { return COLUMNS[static_cast<std::size_t>(c)].long_label; }
bool ascending_by_default(CreditColumn c) {
    return c == CreditColumn::Name || c == CreditColumn::FirstCommit || c == CreditColumn::LastCommit;
}

// contributors_ui must read and write the View under the same id, or the choices would be lost
// after each frame.
kit::Id view_id() { return kit::Id::of("credits_view"); }

// Puts a comma wherever the number of digits still to come is a multiple of three, in every
// language alike. For 1234567 that is before the digits at index 1 (six left) and 4 (three left),
// giving "1,234,567". The i > 0 test stops 123456 from starting with a comma.
std::string group(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Zero counts as positive and reads "+0". The minus is U+2212, as in the column headers, not the
// ASCII hyphen.
std::string signed_text(__int128 n) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    const bool negative = n < 0;
    // Negating the smallest __int128 would overflow, so one is added before the negation and again
    // after it in unsigned arithmetic. For -5 that is -(-4) = 4, then 5.
    const unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(n + 1)) + 1 : static_cast<unsigned __int128>(n);
    // group takes 64 bits, so larger magnitudes are held at the 64-bit maximum. Values from
    // `delta` always fit and pass unchanged.
    const std::uint64_t shown = magnitude > MAX ? MAX : static_cast<std::uint64_t>(magnitude);
    return (negative ? "\u2212" : "+") + group(shown);
}

// Only an unset name falls back to "@" and the username. For a contributor "ann" with no real
// name, asking for the real name gives "@ann".
std::string shown_name(const Contributor& c, NameShown shown) {
    if (shown == NameShown::DisplayName && c.display_name) return *c.display_name;
    if (shown == NameShown::RealName && c.real_name) return *c.real_name;
    return "@" + c.username;
}

// The Name case ignores the name kind chosen in the view and always gives the "@" form.
std::string cell_text(const Contributor& c, CreditColumn column) {
    switch (column) {
        case CreditColumn::Name: return shown_name(c, NameShown::Username);
        case CreditColumn::LineDelta: return signed_text(delta(c));
        case CreditColumn::FirstCommit: return date_of(c.first_commit);
        case CreditColumn::LastCommit: return date_of(c.last_commit);
        default: return group(count(c, column));
    }
}

// Gives the ascending order only; `sorted` does the reversing. Names are compared by name_key, so
// "Ann", "ANN" and "@ann" are equal here and need the username to break the tie.
std::strong_ordering compare(const Contributor& a, const Contributor& b, NameShown shown, CreditColumn column) {
    switch (column) {
        case CreditColumn::Name: return name_key(a, shown).compare(name_key(b, shown)) <=> 0;
        case CreditColumn::LineDelta: return delta(a) <=> delta(b);
        case CreditColumn::FirstCommit: return dates(a.first_commit, b.first_commit);
        case CreditColumn::LastCommit: return dates(a.last_commit, b.last_commit);
        default: return count(a, column) <=> count(b, column);
    }
}

// Returns pointers into `contributors`, so the storage behind the span must outlive the result and
// must not move. The input itself keeps its order.
std::vector<const Contributor*> sorted(std::span<const Contributor> contributors, NameShown shown, CreditColumn column,
                                       bool ascending) {
    std::vector<const Contributor*> out;
    for (const Contributor& c : contributors) out.push_back(&c);
    std::ranges::stable_sort(out, [&](const Contributor* a, const Contributor* b) {
        std::strong_ordering o = compare(*a, *b, shown, column);
        // Comparing 0 with the ordering swaps less and greater. It happens before the tie-breaks,
        // so those stay ascending: sorted by most commits first, "@ann" and "@bob" with 40 commits
        // each still come in that order.
        if (!ascending) o = 0 <=> o;
        if (o == 0) o = compare(*a, *b, shown, CreditColumn::Name);
        // Different people can share a display or real name; the username then settles their
        // order, so it doesn't depend on the order of the data.
        if (o == 0) o = a->username.compare(b->username) <=> 0;
        return o < 0;
    });
    return out;
}

// The base is the total or the largest single model count, whichever is greater, so no model in
// the list goes above 100%. With a total of 200, 50 commits give "25.0%"; with a total of 0 and
// models of 30 and 10, the base is 30 and the second shows "33.3%". A base of zero gives "0.0%"
// instead of dividing by it.
std::string share(std::uint64_t commits, std::uint64_t total, std::span<const ModelCredit> models) {
    std::uint64_t base = total;
    for (const ModelCredit& m : models) base = std::max(base, m.commits);
    const double percent = base == 0 ? 0.0 : static_cast<double>(commits) * 100.0 / static_cast<double>(base);
    return fmt::format("{:.1f}%", percent);
}

// Only the commits are grouped: 12 and 3456 read "12 contributors · 3,456 commits" in English.
std::string summary_line(std::size_t contributors, std::uint64_t total_commits) {
    return fmt::format(fmt::runtime(LINE_TEMPLATES[i18n::language()]), contributors, group(total_commits));
}

void contributors_ui(Ui& ui, const CreditsData& data, const OpenLink& open) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // Works on a copy, or on a default View when none is stored yet. Nothing is kept until
    // insert_temp at the end.
    View view = ctx.get_temp<View>(view_id()) ? *ctx.get_temp<View>(view_id()) : View{};
    controls(ui, view);
    const std::vector<const Contributor*> rows = sorted(data.contributors, view.name_shown, view.sort, view.ascending);
    ui.label(summary_line(data.contributors.size(), data.total_commits), t.text_weak);
    ui.separator({1, t.divider});
    ui.scroll_area("credits_scroll", panels::dialogs::list_height(ui, 360), [&](Ui& area) {
        // Tested before the layout, so both layouts show the same message when there is nobody to
        // list.
        if (rows.empty()) {
            area.label(i18n::tr("No contributor data was built into this copy."), t.text_dim);
        } else if (view.layout == CreditsLayout::GrabBag) {
            area.horizontal_wrapped([&](Ui& names) {
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    if (i > 0) names.label("\u00b7", t.text_weak);
                    name_link(names, *rows[i], view.name_shown, data.profile_prefix, open);
                }
            });
        } else {
            table(area, rows, view, data.profile_prefix, open);
        }
        // Allocated inside the scroll area, so the margin scrolls along with the content.
        area.allocate_space({0, BOTTOM_MARGIN});
    });
    // Has to come after the table, whose header clicks still change `view`.
    ctx.insert_temp(view_id(), view);
}

// The lambda keeps its own copy of the scope, and the result of opening a link is dropped.
void contributors_ui(const ViewScope& scope, Ui& ui) {
    contributors_ui(ui, built_in(), [scope](std::string_view link) { (void)links::open(scope, link); });
}

// Models appear in the order of the data, with no sorting and no message for an empty list, which
// leaves just the header row.
void models_ui(Ui& ui, const CreditsData& data) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.scroll_area("credits_models_scroll", panels::dialogs::list_height(ui, 360), [&](Ui& area) {
        // The 6 has to match both MODEL_HEADERS and the number of entries in `cells`, which also
        // share one order.
        area.grid("credits_models", 6, true, t.row, [&](kit::Grid& g) {
            for (std::string_view h : MODEL_HEADERS) g.cell([&](Ui& c) { picker_cells::strong_label(c, i18n::tr(h), t.text_strong); });
            g.end_row();
            for (const ModelCredit& m : data.models) {
                const std::string cells[] = {m.company,
                                             m.model,
                                             m.version,
                                             group(m.commits),
                                             share(m.commits, data.total_commits, data.models),
                                             "+" + group(m.lines_added) + " / \u2212" + group(m.lines_deleted)};
                for (const std::string& text : cells) g.cell([&](Ui& c) { c.label(text, t.text); });
                g.end_row();
            }
        });
        area.allocate_space({0, BOTTOM_MARGIN});
    });
}

void models_ui(Ui& ui) { models_ui(ui, built_in()); }

}  // namespace zorva::ui::credits
