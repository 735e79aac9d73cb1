// The Import Photos dialog's record: ticks kept consistent with errors, duplicates, the
// Recently Deleted marks and the file-type filter; the options it hands to the engine; the
// source's heading.

#include "zorva/ui/tasks/import_dialog.h"

#include <map>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/import.h"
#include "zorva/engine/rename/tokens.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui::import {

namespace {

const std::vector<ImportCandidate>& no_candidates() {
    static const std::vector<ImportCandidate> none;
    return none;
}

bool plain_new(const ImportCandidate& c) { return !c.error && !c.duplicate; }

}  // namespace

ImportDialog ImportDialog::create(std::vector<ImportCandidate> candidates) {
    ImportDialog d;
    d.checked = fresh_ticks(candidates);
    d.set_candidates(std::move(candidates));
    d.on_deleted = "restore";
    return d;
}

std::vector<bool> ImportDialog::fresh_ticks(const std::vector<ImportCandidate>& candidates) {
    std::vector<bool> ticks;
    ticks.reserve(candidates.size());
    for (const auto& c : candidates) ticks.push_back(plain_new(c));
    return ticks;
}

const std::vector<ImportCandidate>& ImportDialog::candidates() const {
    return candidates_ ? *candidates_ : no_candidates();
}

void ImportDialog::set_candidates(std::vector<ImportCandidate> list) {
    candidates_ = std::make_shared<const std::vector<ImportCandidate>>(std::move(list));
}

bool ImportDialog::tickable(std::size_t i) const {
    const auto& list = candidates();
    if (i >= list.size() || list[i].error) return false;
    return !list[i].duplicate || is_trashed(i);
}

void ImportDialog::set_trashed(std::vector<bool> marks) {
    trashed = std::move(marks);
    const auto& list = candidates();
    for (std::size_t i = 0; i < trashed.size() && i < checked.size(); ++i)
        if (trashed[i]) checked[i] = i < list.size() && !list[i].error && !on_deleted.empty();
}

void ImportDialog::set_on_deleted(std::string value) {
    const bool was_empty = on_deleted.empty();
    on_deleted = std::move(value);
    if (was_empty == on_deleted.empty()) return;
    for (std::size_t i = 0; i < trashed.size() && i < checked.size(); ++i)
        if (trashed[i]) checked[i] = !on_deleted.empty();
}

namespace {

// The file types of the candidates by a small table of the formats seen: these run over every
// candidate in every frame, and working a type out (trimmed, upper-cased) costs far more than
// comparing a format with the few a scan holds.
class TypeTable {
public:
    // The index of the candidate's type in `types()`.
    std::size_t index(const ImportCandidate& c) {
        if (!c.format.empty())
            for (std::size_t k = 0; k < formats_.size(); ++k)
                if (formats_[k] && *formats_[k] == c.format) return k;
        std::string type = file_type(c);
        for (std::size_t k = 0; k < formats_.size(); ++k)
            if (!formats_[k] && types_[k] == type && c.format.empty()) return k;
        formats_.push_back(c.format.empty() ? std::nullopt : std::optional<std::string>(c.format));
        types_.push_back(std::move(type));
        return types_.size() - 1;
    }
    const std::vector<std::string>& types() const { return types_; }

private:
    std::vector<std::optional<std::string>> formats_;  // none: a candidate without a format
    std::vector<std::string> types_;
};

}  // namespace

std::vector<std::pair<std::string, std::size_t>> ImportDialog::file_types() const {
    TypeTable table;
    std::vector<std::size_t> counts;
    for (const auto& c : candidates()) {
        const std::size_t k = table.index(c);
        if (k >= counts.size()) counts.resize(k + 1, 0);
        ++counts[k];
    }
    std::map<std::string, std::size_t> by_type;
    for (std::size_t k = 0; k < counts.size(); ++k) by_type[table.types()[k]] += counts[k];
    return {by_type.begin(), by_type.end()};
}

bool ImportDialog::type_checked(std::string_view type) const {
    const auto& list = candidates();
    TypeTable table;
    for (std::size_t i = 0; i < list.size() && i < checked.size(); ++i) {
        if (checked[i] && table.types()[table.index(list[i])] == type) return true;
    }
    return false;
}

void ImportDialog::check_type(std::string_view type, bool wanted) {
    const auto& list = candidates();
    TypeTable table;
    for (std::size_t i = 0; i < list.size() && i < checked.size(); ++i) {
        const auto& c = list[i];
        if (table.types()[table.index(c)] != type) continue;
        if (c.error)
            checked[i] = false;
        else if (!c.duplicate)
            checked[i] = wanted && !(is_trashed(i) && on_deleted.empty());
        else
            checked[i] = wanted && is_trashed(i) && !on_deleted.empty();
    }
}

std::expected<std::optional<std::string>, std::string> ImportDialog::organize_param() const {
    if (organize.empty()) return std::nullopt;
    if (organize != "custom") return organize;
    const std::string trimmed(base::trim_white(folder_template));
    if (auto refused = engine::rename::folder_template_error(trimmed)) return std::unexpected(std::move(*refused));
    // A text without these characters reads as a rule's name: the slash makes a plain folder
    // name a one-level template.
    if (trimmed.find_first_of("/\\{") == std::string::npos) return trimmed + "/";
    return trimmed;
}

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

std::vector<std::string> ImportDialog::selected_paths() const {
    std::vector<std::string> out;
    const auto& list = candidates();
    for (std::size_t i = 0; i < list.size() && i < checked.size(); ++i)
        if (checked[i] && tickable(i)) out.push_back(list[i].path);
    return out;
}

std::size_t ImportDialog::selected_count() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < checked.size(); ++i) n += checked[i] && tickable(i) ? 1 : 0;
    return n;
}

void ImportDialog::check_none() { checked.assign(checked.size(), false); }

void ImportDialog::check_all() {
    for (std::size_t i = 0; i < checked.size(); ++i) checked[i] = tickable(i) && (!is_trashed(i) || !on_deleted.empty());
}

bool operator==(const ImportDialog& a, const ImportDialog& b) {
    const auto fields = [](const ImportDialog& d) {
        return std::tie(d.paths, d.checked, d.album, d.album_name, d.preset, d.keywords, d.destination, d.organize,
                        d.folder_template, d.rename, d.metadata, d.trashed, d.on_deleted, d.anchor, d.transfer,
                        d.move_files, d.dng, d.top_only);
    };
    if (fields(a) != fields(b)) return false;
    // Copies that still share their list are equal without a look at every candidate.
    return a.candidates_ == b.candidates_ || a.candidates() == b.candidates();
}

namespace {

// A translated template, or the English one when the catalog's text is unusable.
std::string filled(i18n::Locale language, std::string_view english, auto... args) {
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
    if (several.folders == 0) return filled(language, "{} files", several.files);
    if (several.files == 0)
        return several.subfolders ? filled(language, "{} folders (and their subfolders)", several.folders)
                                  : filled(language, "{} folders", several.folders);
    // The plural ending of "folder" is a text of its own in each language.
    constexpr std::string_view ENDING_KEY = "folder plural ending|s";
    std::string_view ending = i18n::tr_in(language, ENDING_KEY);
    if (ending == ENDING_KEY) ending = "s";
    return filled(language, "{} files and {} folder{}", several.files, several.folders,
                  several.folders == 1 ? std::string_view() : ending);
}

}  // namespace zorva::ui::import
