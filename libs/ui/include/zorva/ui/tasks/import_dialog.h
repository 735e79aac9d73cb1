#pragma once
// The Import Photos dialog's record: the scanned candidates and their ticks, the Recently
// Deleted marks, and every choice that becomes the import's options; and the one-line
// description of its source. UI thread only.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::engine::import {
struct ImportCandidate;
}

namespace zorva::ui::import {

using engine::import::ImportCandidate;

struct ImportDialog {
    std::vector<std::string> paths;  // the sources, in the order chosen
    std::optional<std::uint64_t> album;
    std::string album_name;  // a new album, used while `album` is absent
    std::string preset;
    std::string keywords;  // separated by commas
    std::string destination;
    std::string organize;  // "date", "month", "flat", "custom" or empty ("date")
    std::string folder_template;
    std::string rename;
    std::string metadata;
    std::string on_deleted;  // "restore", "fresh" or empty
    std::optional<std::size_t> anchor;
    bool transfer = false;
    bool move_files = false;
    bool dng = false;
    bool top_only = false;

    // Ticked exactly where a candidate is no duplicate and has no error; `on_deleted` "restore".
    static ImportDialog create(std::vector<ImportCandidate> candidates);

    // The host copies the record more than once a frame: copies share the candidate list,
    // which is never changed in place, only replaced.
    const std::vector<ImportCandidate>& candidates() const;
    // Replaces the candidates and their ticks, which start as `create` gives them.
    void set_candidates(std::vector<ImportCandidate> list);

    // What every frame reads of each candidate, kept small beside the list when it is set, so
    // that a pass over many thousands of candidates reads a few bytes of each.
    struct Facts {
        struct One {
            std::uint16_t type = 0;  // index into `types`
            bool error = false, duplicate = false;
            bool identical = false;  // a duplicate by content of another file of this import
        };
        std::vector<One> each;
        std::vector<std::string> types;  // file types, in order of first appearance
        // (file type, number of candidates), by file type in byte order.
        std::vector<std::pair<std::string, std::size_t>> type_counts;
        std::size_t duplicates = 0, identical = 0;
    };
    const Facts& facts() const;

    // The ticks, one per candidate, and the Recently Deleted marks (a missing entry reads as
    // not marked). They change only through the calls below, which keep the tally up to date,
    // so that a frame reads its counts without a pass over the candidates. Copies share them
    // until one of the copies changes them, so the host's copies and its comparison of them
    // cost no pass either.
    const std::vector<bool>& checked() const { return marks().checked; }
    const std::vector<bool>& trashed() const { return marks().trashed; }
    bool is_checked(std::size_t i) const { return i < checked().size() && checked()[i]; }
    // Any value, also for a candidate that cannot be ticked; beyond the list nothing changes.
    void set_checked(std::size_t i, bool value);

    bool is_trashed(std::size_t i) const { return i < trashed().size() && trashed()[i]; }
    // Any entry of `trashed` is marked.
    bool any_trashed() const { return marks().tally.marked > 0; }
    // No error, and no duplicate unless one marked in `trashed`.
    bool tickable(std::size_t i) const;
    void set_trashed(std::vector<bool> marks);
    void set_on_deleted(std::string value);
    const std::vector<std::pair<std::string, std::size_t>>& file_types() const { return facts().type_counts; }
    bool type_checked(std::string_view type) const;
    void check_type(std::string_view type, bool wanted);
    // The "organize" option: none for the engine's default, the text, or the template's error.
    std::expected<std::optional<std::string>, std::string> organize_param() const;
    // Split at commas, trimmed of white space, empty pieces dropped; repeats kept.
    std::vector<std::string> keyword_list() const;
    // Ticked and tickable, in candidate order.
    std::vector<std::string> selected_paths() const;
    std::size_t selected_count() const { return marks().tally.selected; }
    // Candidates marked in `trashed`.
    std::size_t trashed_count() const { return marks().tally.marked_found; }
    // The first selected candidate; none when nothing is selected.
    std::optional<std::size_t> first_selected() const;
    // "Uncheck All" and "Check All".
    void check_none();
    void check_all();

    friend bool operator==(const ImportDialog& a, const ImportDialog& b);

private:
    // What the ticks and marks add up to, changed with them.
    struct Tally {
        std::size_t selected = 0;
        std::size_t marked = 0, marked_found = 0;  // over all marks; over those of candidates
        std::size_t first_selected = 0;            // the number of candidates when none
        std::vector<std::size_t> ticked_by_type;   // by index into the facts' types
    };
    struct Marks {
        std::vector<bool> checked, trashed;
        Tally tally;
    };
    const Marks& marks() const;
    // The marks of this copy alone, to be changed.
    Marks& own_marks();
    void recount(Marks& m) const;

    std::shared_ptr<const std::vector<ImportCandidate>> candidates_;
    std::shared_ptr<const Facts> facts_;
    std::shared_ptr<Marks> marks_;
};

// What the dialog's source is, for its heading.
struct SourceSummary {
    struct Folder {
        std::string name;
        bool subfolders = false;
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    struct File {
        std::string name;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Several {
        std::uint64_t files = 0, folders = 0;
        bool subfolders = false;
        friend bool operator==(const Several&, const Several&) = default;
    };
    std::variant<Folder, File, Several> value;

    std::string display(i18n::Locale language) const;
    std::string display() const { return display(i18n::language()); }
    friend bool operator==(const SourceSummary&, const SourceSummary&) = default;
};

}  // namespace zorva::ui::import
