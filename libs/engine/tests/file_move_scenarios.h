#pragma once
// Photo files with every kind of sidecar in a real library, the file moves the library makes
// of them (a rename, a move to another volume, a folder rename, and the undo and redo of each),
// a disk that fails or kills the process at its k-th change, and the checks that nothing was
// lost and the catalog agrees with the disk.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/fsx/sweep.h"
#include "zorva/engine/files/file_moves.h"

namespace file_move_scenarios {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace rn = zorva::engine::rename;
using zorva::engine::Session;
using zorva::engine::FileMoves;

// The real disk, failing (or killing the process at) its k-th change.
class CountingFs final : public rn::MoveFs {
public:
    template <class T>
    using IoResult = zorva::fsx::IoResult<T>;
    using path = fs::path;

    int fail_at = -1, kill_at = -1;
    int changes = 0;
    bool unsupported_dir_rename = false;
    // Runs before each rename or copy with its target: another program's file appearing there.
    std::function<void(const path&)> before_change;

    bool exists(const path& p) override { return real_.exists(p); }
    bool is_file(const path& p) override { return real_.is_file(p); }
    bool same_file(const path& a, const path& b) override { return real_.same_file(a, b); }
    IoResult<void> rename_no_replace(const path& a, const path& b) override {
        return step([&] { return real_.rename_no_replace(a, b); }, &b);
    }
    IoResult<void> copy_no_replace(const path& a, const path& b) override {
        return step([&] { return real_.copy_no_replace(a, b); }, &b);
    }
    IoResult<void> remove_file(const path& p) override { return step([&] { return real_.remove_file(p); }); }
    std::optional<std::string> stem_sibling(const path& p) override { return real_.stem_sibling(p); }
    bool stem_claimed(const path& p) override { return real_.stem_claimed(p); }
    bool same_content(const path& a, const path& b) override { return real_.same_content(a, b); }
    bool listed(const path& p) override { return real_.listed(p); }
    IoResult<rn::PacketVersion> packet_version(const path& p) override { return real_.packet_version(p); }
    bool is_dir(const path& p) override { return real_.is_dir(p); }
    IoResult<std::vector<std::string>> list(const path& p) override { return real_.list(p); }
    IoResult<void> make_dirs(const path& p) override { return step([&] { return real_.make_dirs(p); }); }
    IoResult<void> make_dir(const path& p) override { return step([&] { return real_.make_dir(p); }); }
    IoResult<void> remove_dir(const path& p) override { return step([&] { return real_.remove_dir(p); }); }
    IoResult<void> rename_dir(const path& a, const path& b) override {
        if (unsupported_dir_rename)
            return std::unexpected(zorva::fsx::IoError::make(zorva::fsx::IoKind::Unsupported, "not on this volume"));
        return step([&] { return real_.rename_dir(a, b); }, &b);
    }
    IoResult<void> rename_plain(const path& a, const path& b) override {
        return step([&] { return real_.rename_plain(a, b); }, &b);
    }
    void begin_batch() override { real_.begin_batch(); }
    void end_batch() override { real_.end_batch(); }
    bool batch_syncs_folders() const override { return real_.batch_syncs_folders(); }

private:
    template <class F>
    IoResult<void> step(F&& f, const path* target = nullptr) {
        if (target && before_change) before_change(*target);
        const int k = changes++;
        if (k == kill_at) ::kill(::getpid(), SIGKILL);
        if (k == fail_at)
            return std::unexpected(zorva::fsx::IoError::make(zorva::fsx::IoKind::Other, "injected failure"));
        return f();
    }
    rn::RealFs real_;
};

inline std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool is_sidecar(const fs::path& p) {
    const auto ext = p.extension().string();
    return ext == ".xmp" || ext == ".XMP";
}

// Where the photos lie: a folder on the build disk and one on /dev/shm (another volume).
struct Places {
    fs::path root;   // holds "lib" and "photos/Trip"
    fs::path other;  // on /dev/shm, holds "C"
    fs::path lib() const { return root / "lib"; }
    fs::path trip() const { return root / "photos" / "Trip"; }
    std::vector<fs::path> areas() const { return {root / "photos", other}; }
};

// Everything in the photo areas: path → bytes.
inline std::map<std::string, std::string> disk_state(const Places& at) {
    std::map<std::string, std::string> out;
    for (const auto& area : at.areas()) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(area, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) out[it->path().string()] = file_bytes(it->path());
    }
    return out;
}

// Five photos on disk with a stem sidecar shared by a raw and JPEG pair, a full-name sidecar,
// an upper-case ".XMP" sidecar and none, and a virtual copy of the last: in a library, journaled.
inline void make_library(const Places& at) {
    fs::create_directories(at.trip());
    fs::create_directories(at.other / "C");
    const std::pair<const char*, const char*> files[] = {
        {"IMG_1.CR3", "raw one"},     {"IMG_1.JPG", "jpeg one"},        {"IMG_1.xmp", "<x>shared one</x>"},
        {"IMG_3.JPG", "jpeg three"},  {"IMG_3.JPG.xmp", "<x>three</x>"}, {"IMG_4.TIF", "tiff four"},
        {"IMG_4.XMP", "<x>four</x>"}, {"IMG_5.PNG", "png five"},
    };
    for (const auto& [name, bytes] : files) std::ofstream(at.trip() / name, std::ios::binary) << bytes;
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(at.lib(), false));
    zo::Batch add;
    const char* photos[] = {"IMG_1.CR3", "IMG_1.JPG", "IMG_3.JPG", "IMG_4.TIF", "IMG_5.PNG"};
    std::uint64_t id = 1;
    for (const char* name : photos)
        add.ops.push_back(zo::AddPhoto{zm::Photo::create(zm::PhotoId{id++}, zm::Source::file((at.trip() / name).string()),
                                                         name, "JPG", 60, 40, "2026-09-28T09:30:00")});
    auto copy = zm::Photo::create(zm::PhotoId{id}, zm::Source::file((at.trip() / "IMG_5.PNG").string()), "IMG_5.PNG",
                                  "PNG", 60, 40, "2026-09-28T09:30:00");
    copy.copy_of = zm::PhotoId{5};
    add.ops.push_back(zo::AddPhoto{copy});
    ASSERT_TRUE(s.apply_system(zo::Op(std::move(add))));
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
}

inline const char* const SCENARIOS[] = {"rename", "move", "folder"};
inline const char* const PHASES[] = {"do", "undo", "redo"};

inline std::vector<zm::PhotoId> all_photos(const Session& s) {
    std::vector<zm::PhotoId> ids;
    for (const auto& [id, p] : s.library.catalog.photos()) ids.push_back(id);
    return ids;
}

// The scenario's own step; its error text, or none.
inline std::optional<std::string> run_scenario(Session& s, const Places& at, const std::string& scenario) {
    zorva::engine::cmd::Outcome r;
    if (scenario == "rename") {
        const auto plans = FileMoves{s}.plan_rename(all_photos(s), "{name}_trip", 1);
        auto done = FileMoves{s}.apply_rename(*s.files, plans);
        (void)zorva::engine::LibraryFiles{s}.persist();
        if (!done) return done.error().message();
        return std::nullopt;
    }
    if (scenario == "move") {
        nlohmann::json ids = nlohmann::json::array();
        for (const auto id : all_photos(s)) ids.push_back(id.value);
        r = s.execute("photo.moveToFolder", {{"folder", (at.other / "C").string()}, {"ids", ids}});
    } else {
        r = s.execute("folder.rename", {{"path", at.trip().string()}, {"name", "Trip 2026"}});
    }
    if (!r) return r.error().message();
    return std::nullopt;
}

inline std::optional<std::string> run_step(Session& s, const char* command) {
    auto r = s.execute(command, nlohmann::json::object());
    if (!r) return r.error().message();
    return std::nullopt;
}

// The recorded sidecar moves still to do, by their source.
inline std::set<std::string> pending_sources(const Session& s) {
    std::set<std::string> out;
    for (const auto& m : s.pending_sidecars) out.insert(m.from);
    for (const auto* stack : {&s.library.stacks.undo, &s.library.stacks.redo})
        for (const auto& step : *stack)
            for (const auto& m : step.sidecars) out.insert(m.from);
    return out;
}

// Nothing lost, nothing made up, the catalog where the files are, every sidecar beside its
// photo or recorded to go there, no hidden temporaries left. `copies` allows a shared sidecar
// to lie beside both of its photos (a move stopped between them).
inline void check_state(const Session& s, const Places& at, const std::map<std::string, std::string>& start,
                        bool copies, const std::string& where) {
    const auto now = disk_state(at);
    std::multiset<std::string> want_photos, got_photos;
    std::set<std::string> want_sidecars, got_sidecars;
    for (const auto& [p, bytes] : start) (is_sidecar(p) ? (void)want_sidecars.insert(bytes) : (void)want_photos.insert(bytes));
    std::multiset<std::string> all_sidecars;
    for (const auto& [p, bytes] : now) {
        if (is_sidecar(p)) {
            got_sidecars.insert(bytes);
            all_sidecars.insert(bytes);
        } else {
            got_photos.insert(bytes);
        }
    }
    EXPECT_EQ(got_photos, want_photos) << where;
    EXPECT_EQ(got_sidecars, want_sidecars) << where;
    if (!copies) EXPECT_EQ(all_sidecars.size(), want_sidecars.size()) << where << ": a sidecar doubled";

    std::set<std::string> photo_paths;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        const auto& path = photo->source.as_file()->path;
        EXPECT_TRUE(fs::is_regular_file(path)) << where << ": photo " << id.value << " points at " << path;
        photo_paths.insert(path);
    }
    const auto pending = pending_sources(s);
    for (const auto& [p, bytes] : now) {
        const auto name = fs::path(p).filename().string();
        EXPECT_EQ(name.find(".bn-rename-"), std::string::npos) << where << ": " << p;
        EXPECT_FALSE(zorva::fsx::temp_owner(name)) << where << ": " << p;
        if (!is_sidecar(p)) {
            EXPECT_TRUE(photo_paths.contains(p)) << where << ": no photo points at " << p;
            continue;
        }
        bool beside = pending.contains(p);
        for (const auto& photo : photo_paths)
            for (const auto& name_of : {fs::path(photo).replace_extension("xmp"), fs::path(photo).replace_extension("XMP"),
                                        fs::path(photo + ".xmp"), fs::path(photo + ".XMP")})
                beside = beside || name_of.string() == p;
        EXPECT_TRUE(beside) << where << ": the sidecar " << p << " lies beside no photo and is not recorded";
    }
}

inline std::set<std::string> names_of(const std::map<std::string, std::string>& state) {
    std::set<std::string> out;
    for (const auto& [p, bytes] : state) out.insert(p);
    return out;
}

}  // namespace file_move_scenarios
