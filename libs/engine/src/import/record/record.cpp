// The import's record beside the library: its text, and the batches noted, committed and
// settled as the import goes.

#include "zorva/engine/import/record/record.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::import {

namespace fs = std::filesystem;
// Not `json`: in a unity batch that name would hide zorva::json from the units after this one.
using Json = nlohmann::json;

namespace {

constexpr std::string_view RECORD_LOG = "zorva_engine::import";

std::string text_of(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// A missing key and a value of another type both give nothing, so the parser can treat them alike
// without catching exceptions.
std::optional<std::string> string_at(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string record_json(const RecordText& record) {
    Json files = Json::array();
    for (const auto& f : record.files) {
        Json one{{"from", f.from}, {"folder", f.folder}, {"name", f.name}, {"batch", f.batch}};
        // The key is left out when the content was not hashed; reading it back gives an empty
        // `hash`, and recovery then goes without comparing content.
        if (f.hash) one["hash"] = *f.hash;
        files.push_back(std::move(one));
    }
    const Json doc{{"pid", record.pid},
                   {"time", record.time},
                   {"mode", record.move ? "move" : "copy"},
                   {"sources", record.sources},
                   {"files", std::move(files)}};
    return zorva::json::dump_text_replacing(doc) + "\n";
}

// Strict about the whole, lenient about the parts: without a "time" string and a "files" array the
// text is refused, while a single bad source or file entry is skipped and the others are kept.
std::expected<RecordText, base::ErrorCause> parse_record(std::string_view text) {
    const auto doc = zorva::json::parse_text_or_discarded(text);
    const auto time = doc.is_object() ? string_at(doc, "time") : std::nullopt;
    if (!time || !doc.contains("files") || !doc["files"].is_array())
        return failure(base::ErrorKind::Malformed, "not the record of an import");
    RecordText out;
    out.time = *time;
    out.pid = doc.value("pid", std::int64_t{0});
    // Anything but "move", a missing mode included, reads as a copy, and for a copy the recovery
    // leaves the originals alone.
    out.move = string_at(doc, "mode") == "move";
    if (const auto sources = doc.find("sources"); sources != doc.end() && sources->is_array())
        for (const auto& s : *sources)
            if (s.is_string()) out.sources.push_back(s.get<std::string>());
    for (const auto& f : doc["files"]) {
        if (!f.is_object()) continue;
        auto from = string_at(f, "from"), folder = string_at(f, "folder"), name = string_at(f, "name");
        // Recovery needs all three: the original to compare with, the folder to list and the name
        // to look for there.
        if (!from || !folder || !name || name->empty()) continue;
        out.files.push_back({std::move(*from), std::move(*folder), std::move(*name), string_at(f, "hash"),
                             f.value("batch", std::uint64_t{0})});
    }
    return out;
}

bool is_record_name(std::string_view name) {
    // Strictly longer than both together, so there must be something between prefix and suffix,
    // and the two cannot overlap in a short name.
    return name.size() > RECORD_PREFIX.size() + RECORD_SUFFIX.size() && name.starts_with(RECORD_PREFIX) &&
           name.ends_with(RECORD_SUFFIX);
}

// Nothing reaches the disk here; the file first appears with a successful plan(). `time` is also
// what recovery compares with each photo's import time to tell this import's photos from others.
ImportRecord::ImportRecord(fs::path path, std::string time, bool move) : path_(std::move(path)) {
    text_.pid = ::getpid();
    text_.time = std::move(time);
    text_.move = move;
}

ImportRecord::~ImportRecord() {
    const std::lock_guard hold(lock_);
    // The file is removed only if it was written and no entry is left. Entries still listed, those
    // of a batch committed but not yet settled included, keep it on disk for the next opening to
    // work through.
    if (!written_ || !text_.files.empty()) return;
    std::error_code ec;
    fs::remove(path_, ec);
    if (ec) {
        base::log::warn(RECORD_LOG, fmt::format("import: {} could not be removed: {}", text_of(path_), ec.message()));
        return;
    }
    (void)fsx::sync_folder(path_.parent_path());
}

void ImportRecord::note_sources(std::span<const std::string> sources) {
    // Files given one by one (the Import dialog's choice) are named by their folder.
    std::vector<std::string> folders;
    // The disk is asked before the lock is taken, so a slow card or network folder does not hold
    // up the other methods. "/card/a.jpg" and "/card/b.jpg" both become "/card", which is then
    // listed once.
    for (const auto& source : sources) {
        std::error_code ec;
        const fs::path path(source);
        folders.push_back(fs::is_directory(path, ec) || !path.has_parent_path() ? source : path.parent_path().string());
    }
    // Folders are compared as text and keep the order in which they were first given; recovery
    // names the first one in its log line.
    const std::lock_guard hold(lock_);
    for (auto& folder : folders)
        if (std::find(text_.sources.begin(), text_.sources.end(), folder) == text_.sources.end())
            text_.sources.push_back(std::move(folder));
}

std::uint64_t ImportRecord::next_batch() {
    const std::lock_guard hold(lock_);
    return next_batch_++;
}

fsx::IoResult<void> ImportRecord::plan(std::uint64_t batch, std::span<const Transfer> transfers) {
    std::string text;
    {
        const std::lock_guard hold(lock_);
        for (const auto& t : transfers) {
            // Recovery looks for this name or a numbered form of it, so a transfer without a new
            // name is noted under its source's own name, and an empty one as "photo".
            std::string name = t.name.value_or(base::to_valid_utf8(t.source.filename().native()));
            if (name.empty()) name = "photo";
            text_.files.push_back({text_of(t.source), text_of(t.folder), std::move(name), t.probe.content_hash, batch});
        }
        // The text holds the whole record, not just this batch: entries of other unsettled batches
        // are written again, and those taken out since the last writing disappear from the disk.
        text = record_json(text_);
    }
    // Written outside the lock: the session's thread, settling, never waits for the disk.
    auto written = fsx::replace(path_, text);
    const std::lock_guard hold(lock_);
    // From here on there is a file for the destructor to remove.
    if (written)
        written_ = true;
    else
        std::erase_if(text_.files, [&](const NotedFile& f) { return f.batch == batch; });
    return written;
}

// Settled batches leave the record in memory at once and on disk with its next writing: until
// then a crash leaves them listed, and the opening finds nothing of them to do.
void ImportRecord::committed(std::uint64_t batch) {
    const std::lock_guard hold(lock_);
    // Only the number is remembered. The entries stay until settle(), so pending() remains true in
    // between.
    committed_.push_back(batch);
}

void ImportRecord::dropped(std::uint64_t batch) {
    // Takes effect at once, without waiting for settle() as a committed batch does.
    const std::lock_guard hold(lock_);
    std::erase_if(text_.files, [&](const NotedFile& f) { return f.batch == batch; });
}

void ImportRecord::settle() {
    const std::lock_guard hold(lock_);
    std::erase_if(text_.files, [&](const NotedFile& f) {
        return std::find(committed_.begin(), committed_.end(), f.batch) != committed_.end();
    });
    // The numbers have done their work once their entries are gone; a second settle() with no
    // commit in between changes nothing.
    committed_.clear();
}

// Also true for batches that are committed but not settled, so settle() has to come first for an
// up-to-date answer.
bool ImportRecord::pending() const {
    const std::lock_guard hold(lock_);
    return !text_.files.empty();
}

}  // namespace zorva::engine::import
