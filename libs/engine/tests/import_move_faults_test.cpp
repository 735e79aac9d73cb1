// Copies and moves of three photos with sidecars, with the k-th file call failing or killing
// the process, for every k: originals stay whole, and no half-written file is ever visible.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "import_calls.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/base/log.h"
#include "zorva/engine/import/move.h"
#include "zorva/fsx/sweep.h"

namespace {

namespace fs = std::filesystem;
namespace im = zorva::engine::import_move;
using import_calls::LogLines;
using import_calls::Script;
using import_calls::scripted;

const char* const MOVED_PHOTOS[] = {"A.CR2", "B.JPG", "C.DNG"};

// The card: three photos, stem and full-name sidecars; the bytes of every file by path.
std::map<fs::path, std::string> make_three_photo_card(const fs::path& card) {
    const std::pair<const char*, std::string> files[] = {
        {"A.CR2", std::string(40'000, 'a') + "raw"}, {"A.xmp", "<x:xmpmeta>A</x:xmpmeta>"},
        {"B.JPG", std::string(3'000, 'b') + "jpeg"}, {"B.JPG.xmp", "<x:xmpmeta>B</x:xmpmeta>"},
        {"C.DNG", std::string(9'000, 'c') + "dng"},  {"C.xmp", "<x:xmpmeta>C</x:xmpmeta>"},
        {"C.DNG.xmp", "<x:xmpmeta>C full</x:xmpmeta>"},
    };
    fs::create_directories(card);
    std::map<fs::path, std::string> out;
    for (const auto& [name, bytes] : files) {
        zorva_test::write_text(card / name, bytes);
        out[card / name] = bytes;
    }
    return out;
}

std::string regex_escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Every file below `root`, visible and hidden.
std::vector<fs::path> every_file_below(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) out.push_back(it->path());
    return out;
}

bool hidden_partial(const fs::path& p) { return zorva::fsx::temp_owner(p.filename().string()).has_value(); }

// Visible files hold the whole bytes of some original; hidden ones are partial copies only.
void expect_only_whole_copies(const fs::path& dest, const std::map<fs::path, std::string>& originals) {
    std::set<std::string> contents;
    for (const auto& [path, bytes] : originals) contents.insert(bytes);
    for (const auto& file : every_file_below(dest)) {
        if (hidden_partial(file)) continue;
        EXPECT_TRUE(contents.count(zorva_test::read_text(file))) << file << " is not a whole copy";
        EXPECT_NE(file.filename().string().front(), '.') << file;
    }
}

// The messages a failure may give: exactly one of the forms, holding the injected error.
class Messages {
public:
    explicit Messages(int err) {
        const std::string e = regex_escaped(zorva::fsx::IoError::from_errno(err).message());
        const std::string path = regex_escaped(fs::temp_directory_path().string()) + "/zorva-test-[^ ]*";
        const std::string at = "((open the folder |fsync the folder )?" + path + ": )?";
        for (const std::string& form : {
                 "copy " + path + ": " + at + e + " \\(nothing was imported from it; the original is untouched\\)",
                 "move " + path + ": " + at + e + " \\(the original is kept\\)",
                 path + ": " + at + e + " \\(the original is kept\\)",
                 path + ": " + e,
                 "could not remove the original \\(" + at + e + "\\): it stays where it was",
                 path + " is missing or changed: the original is kept",
             })
            failures_.emplace_back(form);
        for (const std::string& form : {"could not remove the sidecar \\(" + at + e + "\\)",
                                        path + " is missing or changed: the sidecar is kept"})
            kept_.emplace_back(form);
    }
    bool failure(const std::string& m) const { return any(failures_, m); }
    bool kept(const std::string& m) const { return any(kept_, m); }

private:
    static bool any(const std::vector<std::regex>& forms, const std::string& m) {
        return std::any_of(forms.begin(), forms.end(), [&](const std::regex& r) { return std::regex_match(m, r); });
    }
    std::vector<std::regex> failures_, kept_;
};

// Before any original is removed, the folder of its new name was synced; before a new file
// is read back for its check, its cached pages were dropped.
void expect_mended_order(const std::vector<std::string>& log, const fs::path& card, const fs::path& dest) {
    std::set<std::string> created;
    std::set<std::string> dropped;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::string& line = log[i];
        if (line.starts_with("create_new ")) created.insert(line.substr(11));
        if (line.starts_with("fadvise ")) dropped.insert(line.substr(8));
        if (line.starts_with("open_read ") && created.count(line.substr(10)))
            EXPECT_TRUE(dropped.count(line.substr(10))) << "read back without dropping its pages: " << line;
        if (line.starts_with("unlink " + card.string() + "/")) {
            ASSERT_GE(i, 2u);
            EXPECT_EQ(log[i - 2], "fsync " + dest.string()) << line;
        }
    }
}

enum class Work { Copy, MoveFinished, MoveRolledBack };

struct Outcome {
    std::vector<std::string> messages;
    std::vector<im::KeptSidecar> kept;
    std::set<fs::path> finished;  // originals a finish removed
};

Outcome do_work(Work kind, const fs::path& card, const fs::path& dest, const zorva::engine::FileCalls& calls) {
    Outcome out;
    if (kind == Work::Copy) {
        for (const char* name : MOVED_PHOTOS) {
            const auto hash = im::hash_file(card / name);
            const auto copied = im::copy_new(card / name, dest, name, *hash, calls);
            if (!copied) out.messages.push_back(copied.error().message);
        }
        return out;
    }
    std::vector<im::Placed> placed;
    bool all = true;
    for (const char* name : MOVED_PHOTOS) {
        auto one = im::place(card / name, dest, name, calls);
        if (one) {
            placed.push_back(std::move(*one));
        } else {
            out.messages.push_back(one.error().message);
            all = false;
        }
    }
    if (kind == Work::MoveRolledBack || !all) {
        for (const auto& p : placed) im::rollback(p, calls);
        return out;
    }
    for (const auto& p : placed) {
        const auto done = im::finish(p, calls);
        if (!done) {
            out.messages.push_back(done.error().message);
            continue;
        }
        out.finished.insert(p.from);
        for (const auto& s : p.sidecars)
            if (std::none_of(done->begin(), done->end(), [&](const auto& k) { return k.first == s.from.string(); }))
                out.finished.insert(s.from);
        out.kept.insert(out.kept.end(), done->begin(), done->end());
    }
    return out;
}

// For every errno and every k, the k-th call of the work fails.
void fail_each_call(Work kind, const std::string& what) {
    {
        for (const int err : {EIO, ENOSPC, EXDEV, EEXIST}) {
            const Messages messages(err);
            for (int k = 1;; ++k) {
                SCOPED_TRACE(std::string(what) + ", " + std::strerror(err) + ", call " + std::to_string(k));
                zorva_test::TempDir tmp;
                const fs::path card = tmp / "card", dest = tmp / "lib/2024/2024-05-17";
                const auto originals = make_three_photo_card(card);
                LogLines log;
                auto script = std::make_shared<Script>();
                script->fail_at = k;
                script->fail_errno = err;
                const Outcome out = do_work(kind, card, dest, scripted(script));
                if (script->calls < k) break;  // every call ran: nothing was failed

                for (const auto& [path, bytes] : originals) {
                    if (out.finished.count(path)) {
                        EXPECT_FALSE(fs::exists(path)) << path;
                        continue;
                    }
                    ASSERT_TRUE(fs::exists(path)) << path;
                    EXPECT_EQ(zorva_test::read_text(path), bytes) << path;
                }
                // A finished original lives on, whole, under its new name.
                std::multiset<std::string> in_dest;
                for (const auto& file : every_file_below(dest))
                    if (!hidden_partial(file)) in_dest.insert(zorva_test::read_text(file));
                for (const auto& path : out.finished) EXPECT_TRUE(in_dest.count(originals.at(path))) << path;
                expect_only_whole_copies(dest, originals);
                if (kind == Work::MoveRolledBack) {
                    // A name stays only when its removal failed, or when the check that the
                    // original still holds its bytes failed (then it was kept and logged).
                    const std::string failed_call = script->log[static_cast<std::size_t>(k - 1)];
                    for (const auto& file : every_file_below(dest)) {
                        if (hidden_partial(file)) continue;
                        EXPECT_TRUE(failed_call == "unlink " + file.string() ||
                                    log.has("import: kept " + file.string() + ": the original "))
                            << file << " left by " << failed_call;
                    }
                }
                for (const auto& m : out.messages) EXPECT_TRUE(messages.failure(m)) << m;
                for (const auto& [path, reason] : out.kept) EXPECT_TRUE(messages.kept(reason)) << reason;
                expect_mended_order(script->log, card, dest);
            }
        }
    }
}

TEST(ImportMoveFaults, EveryFailingCallOfACopyLeavesTheOriginalsWhole) { fail_each_call(Work::Copy, "copy"); }
TEST(ImportMoveFaults, EveryFailingCallOfAFinishedMoveLeavesTheOriginalsWhole) {
    fail_each_call(Work::MoveFinished, "move and finish");
}
TEST(ImportMoveFaults, EveryFailingCallOfARolledBackMoveLeavesTheOriginalsWhole) {
    fail_each_call(Work::MoveRolledBack, "move and roll back");
}

// In the child the killed-copy test starts, and only there: the three photos of the card in
// the folder given copied and moved into its library, the process killed at the file call given.
void as_killed_copy_child() {
    const char* folder = std::getenv("ZORVA_KILLED_COPY_DIR");
    const char* at = std::getenv("ZORVA_KILLED_COPY_AT");
    if (folder == nullptr || at == nullptr) return;
    const fs::path card = fs::path(folder) / "card", copied = fs::path(folder) / "lib/copied",
                   moved = fs::path(folder) / "lib/moved";
    auto script = std::make_shared<Script>();
    script->kill_at = std::stoi(at);
    const auto calls = scripted(script);
    bool ok = true;
    for (const char* name : MOVED_PHOTOS) {
        const auto hash = im::hash_file(card / name);
        ok = ok && hash && im::copy_new(card / name, copied, name, *hash, calls).has_value();
        ok = ok && im::place(card / name, moved, name, calls).has_value();
    }
    ::_exit(ok ? 0 : 3);
}

// Each child is this test program again, not a fork: a forked copy of a program whose other
// threads held a lock at that moment (the allocator's, the sanitizers' own) waits for ever.
TEST(ImportMoveFaults, AKillAtAnyCallLeavesWholeCopiesAndPartialsTheNextImportClears) {
    as_killed_copy_child();
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed at call " + std::to_string(k));
        zorva_test::TempDir tmp;
        const fs::path card = tmp / "card", copied = tmp / "lib/copied", moved = tmp / "lib/moved";
        const auto originals = make_three_photo_card(card);
        const auto child = zorva_test::rerun_in_child(
            "ImportMoveFaults.AKillAtAnyCallLeavesWholeCopiesAndPartialsTheNextImportClears",
            {{"ZORVA_KILLED_COPY_DIR", tmp.path().string()}, {"ZORVA_KILLED_COPY_AT", std::to_string(k)}}, 2);
        ASSERT_NE(child.status, -1) << "the child did not start";
        const int status = child.status;
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status << "\n" << child.text;

        for (const auto& [path, bytes] : originals) {
            ASSERT_TRUE(fs::exists(path)) << path;
            EXPECT_EQ(zorva_test::read_text(path), bytes) << path;
        }
        expect_only_whole_copies(copied, originals);
        expect_only_whole_copies(moved, originals);
        for (const auto& file : every_file_below(tmp / "lib"))
            if (file.filename().string().front() == '.') EXPECT_TRUE(hidden_partial(file)) << file;

        // The next import into those folders clears what the dead one left.
        zorva::fsx::sweep_stale(moved);
        const auto again = im::copy_new(card / "A.CR2", copied, "A.CR2", std::nullopt);
        ASSERT_TRUE(again) << again.error();
        for (const auto& file : every_file_below(tmp / "lib")) EXPECT_FALSE(hidden_partial(file)) << file;
        if (!killed) break;
    }
}

}  // namespace
