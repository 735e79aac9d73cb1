// What the import's preparation and commit tests share: a prober that reads only what the
// tests need (the file's real content hash, its format from the extension, a capture time
// from a table), files written into a temporary tree, and the prepared items looked at by kind.
#pragma once

#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "shared_tools.h"
#include "zorva/base/ascii.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/engine/session.h"

namespace import_samples {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
using zorva::engine::ProbeInfo;

// The prober holds this through a shared_ptr, so a test can keep its own pointer, fill the capture
// times and read the counts after the scan. Both maps are touched under the lock, because probes
// may run on several threads.
struct FakeProbes {
    std::mutex lock;
    std::map<std::string, std::string> captured;  // by file name; absent: "2024-05-17T10:00:00"
    std::map<std::string, int> calls;             // by path
    // Counts probes, not files: one path probed twice adds 2.
    int total() {
        const std::lock_guard hold(lock);
        int n = 0;
        for (const auto& [path, count] : calls) n += count;
        return n;
    }
};

// Takes the extension without its dot and ignores ASCII case, so "CR2" and "cr2" are raw while
// ".cr2" is not.
inline bool raw_extension(const std::string& ext) {
    for (const char* raw : {"nef", "cr2", "cr3", "arw", "dng", "raf"})
        if (zorva::base::ascii_iequals(ext, raw)) return true;
    return false;
}

// Fails a file whose name ends in ".bad".
inline std::shared_ptr<const zorva::engine::files::Prober> fake_prober(const std::shared_ptr<FakeProbes>& probes) {
    return std::make_shared<zorva::engine::files::Prober>(zorva::engine::files::Prober{
        [probes](const std::string& path) -> std::expected<ProbeInfo, zorva::base::ErrorCause> {
            const fs::path p(path);
            std::string captured = "2024-05-17T10:00:00";
            {
                // The lock covers the two maps alone and is released before the file is read, so
                // parallel probes don't wait for each other's hashing.
                const std::lock_guard hold(probes->lock);
                // Counted before the refusal below, so a ".bad" file shows up in the counts as
                // well.
                ++probes->calls[path];
                if (auto it = probes->captured.find(p.filename().string()); it != probes->captured.end())
                    captured = it->second;
            }
            if (path.ends_with(".bad"))
                return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "not a photo"});
            // The hash is made from the bytes on disk, so two files written with the same text get
            // the same hash and can be told as duplicates by content.
            const auto hash = zorva::engine::import_move::hash_file(p);
            if (!hash) return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Io, hash.error().message()});
            ProbeInfo info;
            std::string ext = p.extension().string();
            // extension() keeps the dot: "x.cr2" gives ".cr2", which becomes "CR2" after the next
            // two steps.
            if (!ext.empty()) ext.erase(0, 1);
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a non-ASCII byte may be where char is signed.
            for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            info.format = ext;
            info.raw = raw_extension(ext);
            info.width = 40;
            info.height = 30;
            info.file_size = fs::file_size(p);
            info.content_hash = hash->to_hex();
            // An empty string in the table leaves the time unset, which is how a test gets a photo
            // without a capture time.
            if (!captured.empty()) info.captured = captured;
            return info;
        }});
}

// Creates the missing parent folders first, so a test can name a nested path directly.
inline fs::path write_at(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    zorva_test::write_text(path, text);
    return path;
}

inline std::vector<std::string> texts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.string());
    return out;
}

// One line per item: "dup path|content <existing or -> <path>", "adopt <id>", "failed <path>:
// <message>", "kept <path>: <reason>", "add <source> -> <path>".
inline std::vector<std::string> lines(const zi::Prepared& prepared, const fs::path& under = {}) {
    // Cuts the temporary folder off a path so that expected lines don't depend on its name. The
    // added slash keeps "/t/ab/x" whole when under is "/t/a"; under itself must come without a
    // trailing slash, or nothing would match.
    const auto rel = [&](const std::string& path) {
        if (under.empty()) return path;
        const std::string prefix = under.string() + "/";
        return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
    };
    std::vector<std::string> out;
    // The lines keep the order of the items, so a comparison checks the order too. An item that
    // matches none of the branches adds no line.
    for (const auto& item : prepared.items) {
        if (const auto* d = std::get_if<zi::DuplicateItem>(&item))
            out.push_back("dup " + d->reason + " " + (d->existing ? std::to_string(d->existing->value) : "-") + " " +
                          rel(d->path));
        else if (const auto* a = std::get_if<zi::AdoptItem>(&item))
            out.push_back("adopt " + std::to_string(a->photo.value));
        else if (const auto* f = std::get_if<zi::FailedItem>(&item))
            out.push_back("failed " + rel(f->path) + ": " + f->message);
        else if (const auto* k = std::get_if<zi::KeptItem>(&item))
            out.push_back("kept " + rel(k->path) + ": " + k->reason);
        else if (const auto* add = std::get_if<zi::AddItem>(&item))
            out.push_back("add " + rel(add->file.source) + " -> " + rel(add->file.path.string()));
    }
    return out;
}

}  // namespace import_samples
