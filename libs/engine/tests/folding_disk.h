/*
 * Implements the engine's MoveFs on one flat map from folded path to entry, in which files and
 * folders sit side by side and a folder's contents are simply the keys that start with its key and
 * a slash. Each operation that alters the map first passes change(), which numbers the call and
 * may fail it before anything is touched, so an injected failure leaves the entries as they were.
 * put and put_dir skip that step, so a test can set up its disk without shifting the numbers in
 * `failing`.
 */
#pragma once
// An in-memory disk that ignores letter case like a default macOS volume, so that respellings
// and case clashes can be played through on a case-sensitive machine. Every change it makes
// counts as a call; the calls listed in `failing` fail, as a locked file or a full disk would.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "zorva/base/siphash.h"
#include "zorva/engine/files/rename.h"

namespace zorva_test {

class FoldingDisk final : public zorva::engine::rename::MoveFs {
public:
    using path = std::filesystem::path;
    using IoError = zorva::fsx::IoError;
    using IoKind = zorva::fsx::IoKind;
    template <class T>
    using IoResult = zorva::fsx::IoResult<T>;

    struct Entry {
        // Holds the full path as it was put, for example /r/Trip/1.jpg; list and listed take the
        // last part of it.
        std::string spelling;  // the name as the folder lists it
        std::string bytes;
    };

    std::map<std::string, Entry> entries;  // by folded path
    std::vector<std::string> claims;        // photo paths whose stem another photo claims
    // With {1}, the first change works and the second fails. A failed call uses up its number too,
    // so a retry gets the next one.
    std::set<int> failing;                  // the changes (counting from 0) that fail
    int changes = 0;

    // Uses the engine's own key function, so the disk and the code under test agree on which
    // spellings are one path. Normalizing first removes "." and ".." parts.
    static std::string key(const path& p) { return zorva::engine::rename::rename_path_key(p.lexically_normal().string()); }

    // Replaces an entry whose path folds to the same key, along with its spelling. Parent folders
    // are not created.
    void put(const std::string& p, std::string bytes) { entries[key(p)] = {p, std::move(bytes)}; }
    // The pointer leads into the map and lasts until that entry is erased; adding other entries
    // doesn't disturb it.
    const Entry* at(const std::string& p) const {
        auto it = entries.find(key(p));
        return it == entries.end() ? nullptr : &it->second;
    }
    // The listing spellings, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [k, e] : entries) out.push_back(e.spelling);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The contents, sorted: what a move may never lose or double.
    std::vector<std::string> contents() const {
        std::vector<std::string> out;
        for (const auto& [k, e] : entries) out.push_back(e.bytes);
        std::sort(out.begin(), out.end());
        return out;
    }

    bool exists(const path& p) override { return at(p.string()) != nullptr; }
    bool is_file(const path& p) override { return exists(p); }
    // The first test also accepts equal paths that aren't on the disk; the second accepts two
    // spellings of one existing entry.
    bool same_file(const path& a, const path& b) override {
        return zorva::engine::rename::same_path(a, b) || (exists(a) && key(a) == key(b));
    }
    IoResult<void> rename_no_replace(const path& from, const path& to) override {
        if (auto failed = change()) return std::unexpected(*failed);
        auto it = entries.find(key(from));
        if (it == entries.end()) return std::unexpected(IoError::make(IoKind::NotFound, from.string() + " not found"));
        // A change of case alone ends here, because 1.JPG finds the entry of 1.jpg. Such a rename
        // has to go through a third name.
        if (exists(to)) return std::unexpected(IoError::make(IoKind::AlreadyExists, to.string() + " already exists"));
        auto entry = std::move(it->second);
        entries.erase(it);
        entry.spelling = to.string();
        entries[key(to)] = std::move(entry);
        return {};
    }
    IoResult<void> copy_no_replace(const path& from, const path& to) override {
        if (auto failed = change()) return std::unexpected(*failed);
        const auto* source = at(from.string());
        if (!source) return std::unexpected(IoError::make(IoKind::NotFound, from.string() + " not found"));
        if (exists(to)) return std::unexpected(IoError::make(IoKind::AlreadyExists, to.string() + " already exists"));
        put(to.string(), source->bytes);
        return {};
    }
    IoResult<void> remove_file(const path& p) override {
        if (auto failed = change()) return std::unexpected(*failed);
        if (!entries.erase(key(p))) return std::unexpected(IoError::make(IoKind::NotFound, p.string() + " not found"));
        return {};
    }
    std::optional<std::string> stem_sibling(const path& sidecar) override {
        // For /r/Trip/1.xmp the stem is /r/Trip/1, so /r/Trip/1.jpg is a match. The path is copied
        // because replace_extension changes it in place.
        const auto stem = key(path(sidecar).replace_extension());
        for (const auto& [k, e] : entries) {
            const path p(e.spelling);
            // Skips the sidecar itself, in any letter case, as it would otherwise match its own
            // stem.
            if (key(p.extension()) == ".xmp") continue;
            if (key(path(p).replace_extension()) == stem) return e.spelling;
        }
        return std::nullopt;
    }
    bool stem_claimed(const path& photo) override {
        // Compared exactly as spelled, unlike the lookups by key, so `claims` has to hold the path
        // just as the caller will pass it.
        return std::find(claims.begin(), claims.end(), photo.string()) != claims.end();
    }
    bool same_content(const path& a, const path& b) override {
        const auto *x = at(a.string()), *y = at(b.string());
        // Two missing files don't count as equal; both have to exist.
        return x && y && x->bytes == y->bytes;
    }
    bool listed(const path& p) override {
        const auto* e = at(p.string());
        // Stricter than exists: after a put of /r/new, /r/New exists but isn't listed. Only the
        // last part is compared, so the case of the parent folders doesn't matter.
        return e && path(e->spelling).filename() == p.filename();
    }
    IoResult<zorva::engine::rename::PacketVersion> packet_version(const path& p) override {
        const auto* e = at(p.string());
        if (!e) return std::unexpected(IoError::make(IoKind::NotFound, p.string() + " not found"));
        const auto* data = reinterpret_cast<const std::uint8_t*>(e->bytes.data());
        return zorva::engine::rename::PacketVersion{zorva::base::hash_bytes(std::span(data, e->bytes.size())),
                                                    e->bytes.size()};
    }

    // Folders: a folder is an entry whose bytes are FOLDER; its entries lie below its key.
    static constexpr const char* FOLDER = "<folder>";
    void put_dir(const std::string& p) { entries[key(p)] = {p, FOLDER}; }
    bool is_dir(const path& p) override {
        const auto* e = at(p.string());
        return e && e->bytes == FOLDER;
    }
    IoResult<std::vector<std::string>> list(const path& folder) override {
        std::vector<std::string> out;
        // The slash keeps /r/Tripod out of the listing of /r/Trip. A further slash after the
        // prefix marks a deeper entry, so day is listed but day/2.jpg is not. A folder that
        // doesn't exist gives an empty list, not an error.
        const auto prefix = key(folder) + "/";
        for (const auto& [k, e] : entries)
            if (k.starts_with(prefix) && k.find('/', prefix.size()) == std::string::npos)
                out.push_back(path(e.spelling).filename().string());
        return out;
    }
    IoResult<void> make_dirs(const path& folder) override {
        // Counts as one change, however many levels are made.
        if (auto failed = change()) return std::unexpected(*failed);
        for (path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path())
            if (!exists(p)) put_dir(p.string());
        return {};
    }
    IoResult<void> make_dir(const path& folder) override {
        if (auto failed = change()) return std::unexpected(*failed);
        if (exists(folder)) return std::unexpected(IoError::make(IoKind::AlreadyExists, folder.string() + " already exists"));
        put_dir(folder.string());
        return {};
    }
    IoResult<void> remove_dir(const path& folder) override {
        if (auto failed = change()) return std::unexpected(*failed);
        if (!list(folder)->empty()) return std::unexpected(IoError::make(IoKind::Other, "not empty"));
        entries.erase(key(folder));
        return {};
    }
    bool unsupported_dir_rename = false;
    std::vector<std::string> plain_renames;  // the fallback's renames, in order
    IoResult<void> rename_dir(const path& from, const path& to) override {
        // Returns before change(), so this answer uses up no number in `failing`.
        if (unsupported_dir_rename) return std::unexpected(IoError::make(IoKind::Unsupported, "not on this volume"));
        return move_tree(from, to);
    }
    IoResult<void> rename_plain(const path& from, const path& to) override {
        // Recorded before the attempt, so a rename that then fails is in the list too.
        plain_renames.push_back(from.string() + " -> " + to.string());
        return move_tree(from, to);
    }

private:
    IoResult<void> move_tree(const path& from, const path& to) {
        if (auto failed = change()) return std::unexpected(*failed);
        if (!exists(from)) return std::unexpected(IoError::make(IoKind::NotFound, from.string() + " not found"));
        // Unlike rename_no_replace, this lets a folder be respelled, since source and target are
        // then the same entry.
        if (exists(to) && !same_file(from, to))
            return std::unexpected(IoError::make(IoKind::AlreadyExists, to.string() + " already exists"));
        const auto old_key = key(from);
        // Moved entries are collected apart, so the loop can't meet them again under their new
        // keys.
        std::map<std::string, Entry> moved;
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->first == old_key || it->first.starts_with(old_key + "/")) {
                auto entry = std::move(it->second);
                // Swaps the leading part by length: from /r/Trip to /r/Summer, 7 characters go and
                // /r/Trip/day/2.jpg becomes /r/Summer/day/2.jpg. `from` must therefore be as long
                // as the stored prefix, with no trailing slash.
                entry.spelling = to.string() + entry.spelling.substr(from.string().size());
                moved[key(entry.spelling)] = std::move(entry);
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        entries.merge(moved);
        return {};
    }

    std::optional<IoError> change() {
        if (failing.contains(changes++)) return IoError::make(IoKind::Other, "injected failure");
        return std::nullopt;
    }
};

}  // namespace zorva_test
