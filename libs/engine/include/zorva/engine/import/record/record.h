#pragma once
// The record a copy or move import keeps beside the library ("import-{pid}-{n}.pending"):
// written before its first file is copied or placed, it lists the files under way until the
// catalog holding their photos is on disk (and, for a move, the originals are gone) or their
// placements were taken back. A process killed in between leaves it behind, and the next
// opening settles every file it lists (recovery.h); one listed after it was settled
// (the record is written again only with the next batch) is found to need nothing.
//
// The thread preparing the import and the session's thread share one record.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/fsx/io_error.h"

namespace zorva::engine::import {

struct Transfer;

inline constexpr std::string_view RECORD_PREFIX = "import-";
inline constexpr std::string_view RECORD_SUFFIX = ".pending";

// One copy or move noted before it starts.
struct NotedFile {
    std::string from;
    std::string folder;  // where it goes
    std::string name;    // the name it asks for; a number may be added to it
    std::optional<std::string> hash;  // the original's content hash as probed
    std::uint64_t batch = 0;
    friend bool operator==(const NotedFile&, const NotedFile&) = default;
};

// What the record holds on disk.
struct RecordText {
    std::int64_t pid = 0;  // whose hidden partial copies may be left
    std::string time;      // the import time its photos carry
    bool move = false;
    std::vector<std::string> sources;  // the folders the import was given, or those of the files given
    std::vector<NotedFile> files;
    friend bool operator==(const RecordText&, const RecordText&) = default;
};

std::string record_json(const RecordText& record);
// Malformed when the text is not such a record.
std::expected<RecordText, base::ErrorCause> parse_record(std::string_view text);

// Whether a file name in the library folder is such a record's.
bool is_record_name(std::string_view name);

class ImportRecord {
public:
    // Nothing is written until the first batch is noted.
    ImportRecord(std::filesystem::path path, std::string time, bool move);
    ImportRecord(const ImportRecord&) = delete;
    ImportRecord& operator=(const ImportRecord&) = delete;
    // With nothing left to settle, the record goes; otherwise it stays for the next opening.
    ~ImportRecord();

    const std::filesystem::path& path() const { return path_; }
    // What the import was given: folders as they are, files by their folder.
    void note_sources(std::span<const std::string> sources);
    // A number for the next prepared batch.
    std::uint64_t next_batch();
    // The batch's transfers noted on disk (with what is still unsettled) before any of them
    // starts; when that fails none may start. Only this writes the record.
    fsx::IoResult<void> plan(std::uint64_t batch, std::span<const Transfer> transfers);
    // The batch's photos are committed: it leaves once the catalog is written (settle).
    void committed(std::uint64_t batch);
    // The batch's placements were taken back, or it was never committed: it leaves now.
    void dropped(std::uint64_t batch);
    // After the catalog was written: the committed batches leave.
    void settle();
    // Files listed that are not settled yet.
    bool pending() const;

private:
    mutable std::mutex lock_;
    std::filesystem::path path_;
    RecordText text_;
    std::vector<std::uint64_t> committed_;
    std::uint64_t next_batch_ = 1;
    bool written_ = false;
};

}  // namespace zorva::engine::import
