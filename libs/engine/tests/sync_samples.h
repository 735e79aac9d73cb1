// What the folder synchronisation tests share: a disk made of a table of paths for the file
// facts (recording what was asked), photo records placed at paths, and a session over a
// real library folder that imports a real photo tree with the test prober.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "import_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace sync_samples {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;

// File facts from a table: a path in `files` is a regular file, in `folders` a folder (that
// can be listed); anything else is not there. Every question about facts is recorded.
struct FakeDisk {
    std::set<std::string> files, folders;
    std::mutex lock;
    std::vector<std::string> asked;

    zorva::engine::FileCalls calls() {
        auto calls = zorva::engine::FileCalls::system();
        calls.stat = [this](const fs::path& path, struct stat& st, bool) {
            const std::lock_guard hold(lock);
            asked.push_back(path.string());
            st = {};
            if (files.contains(path.string())) {
                st.st_mode = S_IFREG | 0644;
                return 0;
            }
            if (folders.contains(path.string())) {
                st.st_mode = S_IFDIR | 0755;
                return 0;
            }
            errno = ENOENT;
            return -1;
        };
        calls.list = [this](const fs::path& folder) -> std::optional<std::vector<std::string>> {
            const std::lock_guard hold(lock);
            if (!folders.contains(folder.string())) return std::nullopt;
            return std::vector<std::string>{};
        };
        return calls;
    }
    bool was_asked(const std::string& path) {
        const std::lock_guard hold(lock);
        return std::find(asked.begin(), asked.end(), path) != asked.end();
    }
};

// Undoing an import gives back everything but the next photo id: ids are never used twice.
inline json catalog_but_next_id(const zorva::catalog::Catalog& catalog) {
    json value = zorva::json::to_value(catalog);
    value.erase("next_photo");
    return value;
}

inline zm::Photo photo_at(std::uint64_t id, const std::string& path) {
    const fs::path p(path);
    std::string format = p.extension().string();
    if (!format.empty()) format.erase(0, 1);
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), p.filename().string(), format, 40, 30,
                             "2026-09-30T12:00:00");
}

inline std::string packet(const std::string& properties) {
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">
)" + properties + "\n</rdf:Description></rdf:RDF></x:xmpmeta>\n";
}

// Sets the file's modification time to the UTC time "YYYY-MM-DD HH:MM:SS" with touch -d.
inline void touch_at(const fs::path& file, const std::string& utc) {
    const auto r = zorva_test::run("TZ=UTC touch -d '" + utc + "' " + zorva_test::shell_quote(file));
    EXPECT_EQ(r.status, 0) << r.output;
}

inline void shell(const std::string& command) {
    const auto r = zorva_test::run(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
}

// A photo tree beside a library folder, in a session whose files are probed by the test
// prober (real content hashes, 40 × 30 pixels) and whose clock stands at the session's
// fixed time, 2026-09-30T12:00:00, until a test sets `now`.
struct Desk {
    zorva_test::TempDir root;
    samples::LibraryDir library;
    std::shared_ptr<std::string> now = std::make_shared<std::string>(zorva::engine::Session::FIXED_TIME);
    zorva::engine::Session s = zorva::engine::Session().with_clock([now = now] { return *now; });
    std::shared_ptr<import_samples::FakeProbes> probes = std::make_shared<import_samples::FakeProbes>();

    Desk() {
        library.open(s);
        s.media.prober = import_samples::fake_prober(probes);
    }
    std::string at(const std::string& name) const { return (root / name).string(); }
    std::string folder() const { return root.path().string(); }
    fs::path put(const std::string& name, const std::string& text) const { return import_samples::write_at(root / name, text); }
    json ok(std::string_view id, json params) {
        auto r = s.execute(id, std::move(params));
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? json(*r) : json();
    }
    std::string refused(std::string_view id, json params) {
        auto r = s.execute(id, std::move(params));
        EXPECT_FALSE(r) << id << " answered " << (r ? zorva::json::dump_text(*r) : "");
        return r ? std::string() : r.error().message();
    }
    void import_all() {
        const auto reply = ok("library.import", {{"paths", {folder()}}});
        EXPECT_TRUE(reply.contains("imported")) << zorva::json::dump_text(reply);
    }
    // The photo now recorded at the path, if any.
    std::optional<zm::PhotoId> id_at(const std::string& path) const {
        for (const auto& [id, photo] : s.library.catalog.photos())
            if (const auto* file = photo->source.as_file(); file && file->path == path) return id;
        return std::nullopt;
    }
    zm::PhotoId must_id(const std::string& name) const {
        const auto id = id_at(at(name));
        EXPECT_TRUE(id) << name << " is not in the catalog";
        return id.value_or(zm::PhotoId{0});
    }
};

}  // namespace sync_samples
