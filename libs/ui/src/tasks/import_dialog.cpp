// The Import Photos dialog's record: ticks kept consistent with errors, duplicates, the
// Recently Deleted marks and the file-type filter; the options it hands to the engine; the
// source's heading.

#include "zorva/ui/tasks/import_dialog.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/import/import.h"
#include "zorva/naming/tokens.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui::import {

namespace {

// The shared empty list gives candidates() something with static lifetime to refer to while
// candidates_ is null, so callers can loop over the result without testing for a missing list.
const std::vector<ImportCandidate>& no_candidates() {
    static const std::vector<ImportCandidate> none;
    return none;
}

// The starting tick of a row: a readable file the library does not hold yet. Errors and duplicates
// start unticked, and a duplicate can gain its tick later through a Recently Deleted mark.
bool plain_new(const ImportCandidate& c) { return !c.error && !c.duplicate; }

}  // namespace

// on_deleted is assigned directly instead of through set_on_deleted: a fresh dialog has no
// Recently Deleted marks yet, so there are no ticks for that choice to change.
ImportDialog ImportDialog::create(std::vector<ImportCandidate> candidates) {
    ImportDialog d;
    d.set_candidates(std::move(candidates));
    d.on_deleted = "restore";
    return d;
}

const std::vector<ImportCandidate>& ImportDialog::candidates() const {
    return candidates_ ? *candidates_ : no_candidates();
}

const ImportDialog::Facts& ImportDialog::facts() const {
    static const Facts none;
    return facts_ ? *facts_ : none;
}

// Replaces the list and starts its ticks afresh, working out the per-row facts once so that later
// ticking and counting read small flags and a type index instead of strings. The Recently Deleted
// marks are not reset here; they are positions into the list, and set_trashed replaces them.
void ImportDialog::set_candidates(std::vector<ImportCandidate> list) {
    auto facts = std::make_shared<Facts>();
    facts->each.reserve(list.size());
    // Neighbours mostly share their format, whose type is then worked out once.
    std::vector<std::pair<std::string, std::uint16_t>> by_format;
    for (const auto& c : list) {
        // `identical` needs both a content duplicate and an empty `existing`, so a content match
        // that names an existing photo counts as a duplicate but not as identical.
        Facts::One one{0, c.error.has_value(), c.duplicate.has_value(),
                       c.duplicate == std::optional<std::string>("content") && !c.existing};
        // An empty format never matches, because file_type then takes the type from the path's
        // extension, which can differ from row to row. With rows "JPEG", "JPEG", "TIFF", file_type
        // runs twice: the second row reuses index 0.
        const auto known = std::find_if(by_format.begin(), by_format.end(),
                                        [&](const auto& f) { return !c.format.empty() && f.first == c.format; });
        if (known != by_format.end()) {
            one.type = known->second;
        } else {
            const std::string type = file_type(c);
            const auto at = std::find(facts->types.begin(), facts->types.end(), type);
            // When the type is new, `at` is the end, so the distance is exactly the index the
            // push_back below gives it. It has to be taken before that push_back, which may move
            // the vector's storage.
            one.type = static_cast<std::uint16_t>(at - facts->types.begin());
            if (at == facts->types.end()) facts->types.push_back(type);
            if (!c.format.empty()) by_format.emplace_back(c.format, one.type);
        }
        facts->duplicates += one.duplicate ? 1 : 0;
        facts->identical += one.identical ? 1 : 0;
        facts->each.push_back(one);
    }
    std::vector<std::size_t> counts(facts->types.size(), 0);
    for (const auto& one : facts->each) ++counts[one.type];
    // The named counts are a separate, sorted copy. facts->types itself must stay in first-seen
    // order, since each row's `type` is an index into it.
    for (std::size_t k = 0; k < counts.size(); ++k) facts->type_counts.emplace_back(facts->types[k], counts[k]);
    std::sort(facts->type_counts.begin(), facts->type_counts.end());

    Marks& m = own_marks();
    m.checked.clear();
    m.checked.reserve(list.size());
    // The ticks are read from `list` before it is moved into candidates_ further down; after the
    // move there would be nothing left to read.
    for (const auto& c : list) m.checked.push_back(plain_new(c));
    // facts_ has to be in place before recount, which reads the rows and types through facts() and
    // would otherwise tally against the previous list.
    facts_ = std::move(facts);
    candidates_ = std::make_shared<const std::vector<ImportCandidate>>(std::move(list));
    recount(m);
}

const ImportDialog::Marks& ImportDialog::marks() const {
    static const Marks none;
    return marks_ ? *marks_ : none;
}

// Copy on write: copies of a dialog share one Marks until one of them changes. Every change to
// ticks or marks here goes through this method, as writing to the shared object directly would
// alter the other copies too.
ImportDialog::Marks& ImportDialog::own_marks() {
    if (!marks_)
        marks_ = std::make_shared<Marks>();
    else if (marks_.use_count() > 1)
        marks_ = std::make_shared<Marks>(*marks_);
    return *marks_;
}

// Rebuilds the whole tally from the ticks, the marks and the facts. Bulk changes end with it,
// while set_checked updates the same numbers step by step, so a new figure in the tally needs
// handling in both.
void ImportDialog::recount(Marks& m) const {
    const auto& each = facts().each;
    Tally& t = m.tally;
    t = Tally{};
    t.ticked_by_type.assign(facts().types.size(), 0);
    // The list's size stands for "nothing selected"; first_selected() turns it into nullopt.
    t.first_selected = each.size();
    for (std::size_t i = 0; i < m.trashed.size(); ++i) {
        t.marked += m.trashed[i] ? 1 : 0;
        // Marks may outnumber the rows: `marked` counts all of them, `marked_found` those that
        // fall on a row. Four marks set at 0, 1, 5 and 6 over a list of five rows give 4 and 2.
        t.marked_found += m.trashed[i] && i < each.size() ? 1 : 0;
    }
    for (std::size_t i = 0; i < each.size() && i < m.checked.size(); ++i) {
        if (!m.checked[i]) continue;
        // A tick counts towards its type even if the row cannot be imported at present, but
        // towards the selection only if tickable() agrees.
        ++t.ticked_by_type[each[i].type];
        if (!tickable(i)) continue;
        ++t.selected;
        t.first_selected = std::min(t.first_selected, i);
    }
}

// Keeps the tally in step with a single row, without a pass over the list. An index out of range
// or an unchanged value returns before own_marks(), so no shared copy is made for nothing; the
// unchanged case would also count the row twice.
void ImportDialog::set_checked(std::size_t i, bool value) {
    const auto& each = facts().each;
    if (i >= checked().size() || i >= each.size() || checked()[i] == value) return;
    Marks& m = own_marks();
    Tally& t = m.tally;
    m.checked[i] = value;
    auto& by_type = t.ticked_by_type[each[i].type];
    by_type = value ? by_type + 1 : by_type - 1;
    if (!tickable(i)) return;
    if (value) {
        ++t.selected;
        t.first_selected = std::min(t.first_selected, i);
        return;
    }
    --t.selected;
    // Unticking any other row leaves the first one where it was. With rows 2, 5 and 7 selected,
    // unticking 7 keeps 2; unticking 2 walks on to 5. If no selected row follows, the walk ends at
    // the list's size, meaning none.
    if (t.first_selected != i) return;
    std::size_t next = i + 1;
    while (next < each.size() && !(m.checked[next] && tickable(next))) ++next;
    t.first_selected = next;
}

std::optional<std::size_t> ImportDialog::first_selected() const {
    const std::size_t first = marks().tally.first_selected;
    if (first >= facts().each.size()) return std::nullopt;
    return first;
}

// Whether a tick on this row counts. An error rules it out; a duplicate qualifies only while it is
// marked as being in Recently Deleted, since then it can be restored or imported as new.
bool ImportDialog::tickable(std::size_t i) const {
    const auto& each = facts().each;
    if (i >= each.size() || each[i].error) return false;
    return !each[i].duplicate || is_trashed(i);
}

// Takes a new set of marks and re-ticks the rows under them: ticked when readable and on_deleted
// is not empty. Rows without a mark keep the tick they had, so the user's choices there survive.
void ImportDialog::set_trashed(std::vector<bool> marks) {
    Marks& m = own_marks();
    m.trashed = std::move(marks);
    const auto& each = facts().each;
    for (std::size_t i = 0; i < m.trashed.size() && i < m.checked.size(); ++i)
        if (m.trashed[i]) m.checked[i] = i < each.size() && !each[i].error && !on_deleted.empty();
    recount(m);
}

void ImportDialog::set_on_deleted(std::string value) {
    const bool was_empty = on_deleted.empty();
    on_deleted = std::move(value);
    // Ticks follow only the step between empty and non-empty. "restore" to "fresh" returns here
    // and keeps rows the user unticked; "restore" to "" unticks the marked rows, and going back
    // ticks them again.
    if (was_empty == on_deleted.empty()) return;
    Marks& m = own_marks();
    for (std::size_t i = 0; i < m.trashed.size() && i < m.checked.size(); ++i)
        if (m.trashed[i]) m.checked[i] = !on_deleted.empty();
    recount(m);
}

namespace {

// The index of `type` among the facts' types; their count when it is none of them.
std::size_t type_index(const ImportDialog::Facts& f, std::string_view type) {
    return static_cast<std::size_t>(std::find(f.types.begin(), f.types.end(), type) - f.types.begin());
}

}  // namespace

// True as soon as one row of the type is ticked. An unknown type gets an index past the counts and
// reads as unticked, which also covers a dialog that has no list yet.
bool ImportDialog::type_checked(std::string_view type) const {
    const std::size_t k = type_index(facts(), type);
    const auto& by_type = marks().tally.ticked_by_type;
    return k < by_type.size() && by_type[k] > 0;
}

// Sets the rows of one type at once. A plain new row follows `wanted`, a duplicate follows it only
// when marked, and a marked row of either kind stays unticked while on_deleted is empty. An
// unknown type returns before own_marks() and changes nothing.
void ImportDialog::check_type(std::string_view type, bool wanted) {
    const Facts& f = facts();
    const std::size_t k = type_index(f, type);
    if (k >= f.types.size()) return;
    Marks& m = own_marks();
    for (std::size_t i = 0; i < f.each.size() && i < m.checked.size(); ++i) {
        const auto& one = f.each[i];
        if (one.type != k) continue;
        if (one.error)
            m.checked[i] = false;
        else if (!one.duplicate)
            m.checked[i] = wanted && !(is_trashed(i) && on_deleted.empty());
        else
            m.checked[i] = wanted && is_trashed(i) && !on_deleted.empty();
    }
    recount(m);
}

// Three outcomes: nullopt when no choice was made, a text for the engine, or the reason a custom
// template is refused. The template is trimmed before the check, so " Trips " becomes "Trips" and
// is handed over as "Trips/", while "{date:%Y}" goes unchanged.
std::expected<std::optional<std::string>, std::string> ImportDialog::organize_param() const {
    if (organize.empty()) return std::nullopt;
    if (organize != "custom") return organize;
    const std::string trimmed(base::trim_white(folder_template));
    if (auto refused = naming::folder_template_error(trimmed)) return std::unexpected(std::move(*refused));
    // A text without these characters reads as a rule's name: the slash makes a plain folder
    // name a one-level template.
    if (trimmed.find_first_of("/\\{") == std::string::npos) return trimmed + "/";
    return trimmed;
}

// Splits on commas, trims each piece and drops blank ones: " sea, ,sun," gives "sea" and "sun".
// Repeated keywords are kept.
std::vector<std::string> ImportDialog::keyword_list() const {
    std::vector<std::string> out;
    std::string_view rest = keywords;
    while (true) {
        const auto comma = rest.find(',');
        const auto piece = base::trim_white(rest.substr(0, comma));
        if (!piece.empty()) out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// Applies the same test as recount, a tick that is also tickable, so the paths match the selection
// counted in the tally. They come in list order.
std::vector<std::string> ImportDialog::selected_paths() const {
    std::vector<std::string> out;
    out.reserve(selected_count());
    const auto& list = candidates();
    const auto& ticks = checked();
    for (std::size_t i = 0; i < list.size() && i < ticks.size(); ++i)
        if (ticks[i] && tickable(i)) out.push_back(list[i].path);
    return out;
}

void ImportDialog::check_none() {
    Marks& m = own_marks();
    m.checked.assign(m.checked.size(), false);
    recount(m);
}

// Unlike set_checked, this never ticks a row that could not be imported: errors and unmarked
// duplicates stay off, as do marked rows while on_deleted is empty.
void ImportDialog::check_all() {
    Marks& m = own_marks();
    for (std::size_t i = 0; i < m.checked.size(); ++i)
        m.checked[i] = tickable(i) && (!is_trashed(i) || !on_deleted.empty());
    recount(m);
}

// Compares the cheap fields first and the long lists last. The facts are left out because they are
// derived from the candidates, and the tally because it follows from the rest.
bool operator==(const ImportDialog& a, const ImportDialog& b) {
    const auto fields = [](const ImportDialog& d) {
        return std::tie(d.paths, d.album, d.album_name, d.preset, d.keywords, d.destination, d.organize,
                        d.folder_template, d.rename, d.metadata, d.on_deleted, d.anchor, d.transfer, d.move_files,
                        d.dng, d.top_only);
    };
    if (fields(a) != fields(b)) return false;
    // Copies that still share their marks or their list are equal there without a pass.
    if (a.marks_ != b.marks_ && (a.checked() != b.checked() || a.trashed() != b.trashed())) return false;
    return a.candidates_ == b.candidates_ || a.candidates() == b.candidates();
}

namespace {

// A translated template, or the English one when the catalog's text is unusable.
std::string filled(i18n::Locale language, std::string_view english, auto... args) {
    // The translated text is known only at run time, so fmt checks its placeholders when
    // formatting and throws on a bad one. The catch then uses the English text, whose placeholders
    // fit the arguments.
    const std::string_view translated = i18n::tr_in(language, english);
    try {
        return fmt::format(fmt::runtime(translated), args...);
    } catch (const fmt::format_error&) {
        return fmt::format(fmt::runtime(english), args...);
    }
}

}  // namespace

std::string SourceSummary::display(i18n::Locale language) const {
    if (const auto* folder = std::get_if<Folder>(&value))
        return folder->subfolders ? filled(language, "Folder \u201c{}\u201d (and its subfolders)", folder->name)
                                  : filled(language, "Folder \u201c{}\u201d", folder->name);
    if (const auto* file = std::get_if<File>(&value)) return file->name;
    const auto& several = std::get<Several>(value);
    // Tested before the files, so an empty source reads "0 files". The subfolders wording appears
    // for folders alone; a mix such as 3 files and 2 folders reads "3 files and 2 folders".
    if (several.folders == 0) return filled(language, "{} files", several.files);
    if (several.files == 0)
        return several.subfolders ? filled(language, "{} folders (and their subfolders)", several.folders)
                                  : filled(language, "{} folders", several.folders);
    // The plural ending of "folder" is a text of its own in each language.
    constexpr std::string_view ENDING_KEY = "folder plural ending|s";
    std::string_view ending = i18n::tr_in(language, ENDING_KEY);
    // Getting the key back unchanged means the language has no ending of its own; without this
    // test the key itself would appear in the heading.
    if (ending == ENDING_KEY) ending = "s";
    return filled(language, "{} files and {} folder{}", several.files, several.folders,
                  several.folders == 1 ? std::string_view() : ending);
}

}  // namespace zorva::ui::import
