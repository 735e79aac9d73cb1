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
    std::vector<bool> checked;       // one tick per candidate
    std::optional<std::uint64_t> album;
    std::string album_name;  // a new album, used while `album` is absent
    std::string preset;
    std::string keywords;  // separated by commas
    std::string destination;
    std::string organize;  // "date", "month", "flat", "custom" or empty ("date")
    std::string folder_template;
    std::string rename;
    std::string metadata;
    std::vector<bool> trashed;  // a missing entry reads as not marked
    std::string on_deleted;     // "restore", "fresh" or empty
    std::optional<std::size_t> anchor;
    bool transfer = false;
    bool move_files = false;
    bool dng = false;
    bool top_only = false;

    // Ticked exactly where a candidate is no duplicate and has no error; `on_deleted` "restore".
    static ImportDialog create(std::vector<ImportCandidate> candidates);
    // The ticks `create` gives these candidates.
    static std::vector<bool> fresh_ticks(const std::vector<ImportCandidate>& candidates);

    // The host copies the record more than once a frame: copies share the candidate list,
    // which is never changed in place, only replaced.
    const std::vector<ImportCandidate>& candidates() const;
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
    };
    const Facts& facts() const;

    bool is_trashed(std::size_t i) const { return i < trashed.size() && trashed[i]; }
    // No error, and no duplicate unless one marked in `trashed`.
    bool tickable(std::size_t i) const;
    void set_trashed(std::vector<bool> marks);
    void set_on_deleted(std::string value);
    // (file type, number of candidates), by file type in byte order.
    std::vector<std::pair<std::string, std::size_t>> file_types() const;
    bool type_checked(std::string_view type) const;
    void check_type(std::string_view type, bool wanted);
    // The "organize" option: none for the engine's default, the text, or the template's error.
    std::expected<std::optional<std::string>, std::string> organize_param() const;
    // Split at commas, trimmed of white space, empty pieces dropped; repeats kept.
    std::vector<std::string> keyword_list() const;
    // Ticked and tickable, in candidate order.
    std::vector<std::string> selected_paths() const;
    std::size_t selected_count() const;
    // "Uncheck All" and "Check All".
    void check_none();
    void check_all();

    friend bool operator==(const ImportDialog& a, const ImportDialog& b);

private:
    std::shared_ptr<const std::vector<ImportCandidate>> candidates_;
    std::shared_ptr<const Facts> facts_;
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
