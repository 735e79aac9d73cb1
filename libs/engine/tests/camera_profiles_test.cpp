// Camera profiles in effect: the lookup by model with its cache and messages, and the key of
// the profiles in effect. What a process keeps once (answers, the key) is tested in fresh runs
// of this program with their own folders.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "camera_profile_texts.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/engine/develop/camera_profiles.h"
#include "zorva/json/writer.h"
#include "zorva/preview/hash.h"

namespace {

namespace fs = std::filesystem;
namespace profiles = zorva::engine::camera_profiles;
using camera_profile_texts::carried_ilce_7m4;
using camera_profile_texts::padded_to;
using camera_profile_texts::profile_text;
using camera_profile_texts::table_text;

// ---- fresh runs: the lookup ---------------------------------------------------------------

constexpr const char* CHILD = "ZORVA_PROFILES_CHILD";

// The text tells which source answered. The carried ILCE-7M4 profile shows as files=597 with a
// table, while the user files of these cases show as files=7. A null pointer, meaning no profile
// for the model, becomes "none".
std::string answer_text(const std::shared_ptr<const zorva::looks::camera_profiles::CameraProfile>& p) {
    if (!p) return "none";
    return fmt::format("files={} table={}", p->files, p->hue_sat ? "yes" : "no");
}

// A separator at the very end adds no empty part, because getline finds nothing after it: "a\nb\n"
// gives two parts, not three. Empty text gives no parts at all. The key test counts on this when
// it checks the number of lines.
std::vector<std::string> split_on(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, sep);) out.push_back(part);
    return out;
}

// Goes straight to descriptor 2 with the newline already joined on, so nothing waits in a buffer.
// The parent compares the whole text, so answers have to stay in order with the messages the
// lookup itself prints.
void write_err(const std::string& line) {
    const std::string l = line + "\n";
    (void)::write(2, l.data(), l.size());
}

// The child's side: asks what its environment says and writes the answers to standard error.
TEST(CameraProfilesChild, Run) {
    // Without the variable the test ends at once and passes, so an ordinary run of the whole
    // program is not affected by it.
    const char* mode = std::getenv(CHILD);
    if (!mode) return;  // only in a child run
    // Has to come before the first lookup: an empty ZORVA_CAMERA_PROFILES means the current
    // folder, and that case expects the profile to be found there.
    if (const char* cwd = std::getenv("ZORVA_PROFILES_CWD")) ASSERT_EQ(::chdir(cwd), 0);
    const std::string m = mode;
    if (m == "ask") {
        // The variable must be set in this mode, since a std::string cannot be built from a null
        // pointer. The parameterised test sets it for every case.
        const auto models = split_on(std::getenv("ZORVA_PROFILES_ASK"), '|');
        for (std::size_t i = 0; i < models.size(); ++i) {
            // Runs only when at least two models are asked. With "  ILCE-7M4 |ILCE-7M4" the first
            // answer is files=597, then the user file appears, and the second answer must still be
            // files=597 instead of the file's 7.
            if (i == 1) {
                // Written after the first answer: a model asked again is answered as before.
                if (const char* add = std::getenv("ZORVA_PROFILES_ADD")) zorva_test::write_text(add, profile_text("ILCE-7M4"));
            }
            write_err(fmt::format("answer {}: {}", models[i], answer_text(profiles::get(models[i]))));
        }
    } else if (m == "threads") {
        // One slot per thread, sized before any thread starts, so each thread writes its own
        // element without a lock and the vector never moves.
        std::vector<std::shared_ptr<const zorva::looks::camera_profiles::CameraProfile>> got(16);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < got.size(); ++i) {
            threads.emplace_back([&, i] {
                // Each thread counts itself in and then spins until all have arrived, so the first
                // lookups overlap as closely as possible. The 16 in the wait must equal the number
                // of threads: with fewer threads the count would never be reached and the child
                // would hang.
                ready.fetch_add(1);
                while (ready.load() < 16) std::this_thread::yield();
                got[i] = profiles::get("ILCE-7M4");
            });
        }
        // The results and the read count are looked at only after all joins, which makes the
        // threads' writes visible here.
        for (auto& t : threads) t.join();
        bool same = true;
        // Compares pointers, not contents: every thread must hold the very same profile object. A
        // null answer also makes this false, so sixteen times "none" does not pass as the same.
        for (const auto& p : got) same = same && p && p == got[0];
        write_err(fmt::format("same={} read={} {}", same, profiles::detail::files_read(), answer_text(got[0])));
    } else if (m == "key") {
        // The first key is taken before the new file is written and the second after it, in one
        // process. Without ZORVA_PROFILES_ADD only one line comes out.
        write_err(fmt::format("key {:016x}", profiles::cache_key()));
        if (const char* add = std::getenv("ZORVA_PROFILES_ADD")) {
            zorva_test::write_text(add, profile_text("ILCE-7M4"));
            write_err(fmt::format("key {:016x}", profiles::cache_key()));
        }
    }
}

using ChildEnv = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Takes the environment by value so the mode can be added to it. A failed run is recorded with
// EXPECT, as ASSERT cannot be used in a function that returns a value, and the text is still
// returned for the caller's own comparison.
std::string run_child(const std::string& mode, ChildEnv env) {
    env.emplace_back(CHILD, mode);
    const auto run = zorva_test::rerun_in_child("CameraProfilesChild.Run", env, 2);
    EXPECT_TRUE(run.ok) << run.text;
    return run.text;
}

// One row of the lookup table: the folder's contents, the models to ask for and the complete
// output expected, messages and answers together.
struct LookupCase {
    const char* name;
    std::function<void(const fs::path& dir)> files;  // what the folder holds
    std::string asks;                                // models asked in order, '|' between
    // The expected standard error, "{dir}" standing for the folder.
    std::string err;
    // Set points the variable at the temporary folder. Empty gives the variable an empty value and
    // starts the lookup from inside that folder. None passes no value for it and an empty settings
    // folder, so no user folder is left to read.
    enum class Folder { Set, Empty, None } folder = Folder::Set;
};

// Ends in a space because each case adds the version and model in brackets. The {dir} in it is
// filled in by the test body, once the temporary folder exists.
const std::string NOT_USABLE = "zorva: ignoring camera profile {dir}/ILCE-7M4.json: not a usable camera profile ";
// Follows the message in the cases where an ILCE-7M4 user file is refused: a bad file does not
// cost the model its carried profile.
const std::string BUILT_IN = "answer ILCE-7M4: files=597 table=yes\n";

void user_file(const fs::path& dir, const std::string& text) { zorva_test::write_text(dir / "ILCE-7M4.json", text); }

class CameraProfileLookup : public testing::TestWithParam<LookupCase> {};

// The output is compared as a whole, so a missing message, an extra one or a wrong order fails the
// case just as a wrong answer does.
TEST_P(CameraProfileLookup, AnswersAndSaysWhyAFileIsIgnored) {
    const auto& c = GetParam();
    const zorva_test::TempDir dir;
    // The folder is filled before the child starts, since the child's first answer for a model is
    // the one it keeps.
    c.files(dir.path());
    // The file to add is passed in every case, but the child writes it only when it reaches a
    // second model.
    ChildEnv env{{"ZORVA_PROFILES_ASK", c.asks}, {"ZORVA_PROFILES_ADD", (dir / "ILCE-7M4.json").string()}};
    if (c.folder == LookupCase::Folder::Set) env.emplace_back("ZORVA_CAMERA_PROFILES", dir.path().string());
    if (c.folder == LookupCase::Folder::Empty) {
        env.emplace_back("ZORVA_CAMERA_PROFILES", "");
        env.emplace_back("ZORVA_PROFILES_CWD", dir.path().string());
    }
    if (c.folder == LookupCase::Folder::None) {
        env.emplace_back("ZORVA_CAMERA_PROFILES", std::nullopt);
        env.emplace_back("ZORVA_CONFIG_DIR", "");
    }
    std::string want = c.err;
    // Replaces one placeholder per turn until none is left; 5 is the length of "{dir}".
    for (std::size_t at; (at = want.find("{dir}")) != std::string::npos;) want.replace(at, 5, dir.path().string());
    EXPECT_EQ(run_child("ask", env), want);
}

// A valid matrix, so that in the table cases only the table can be the reason for a refusal.
const std::string IDENTITY = "[[1,0,0],[0,1,0],[0,0,1]]";

// Each refused profile breaks one rule. In the singular matrix the second row is twice the first.
// The table with one saturation division has 2 entries for 2 x 1 x 1, so its count is right; the
// next has 7 where 2 x 2 x 2 needs 8. The size limit is inclusive: 4,194,304 bytes load, one more
// is refused. A model's quote becomes an underscore in the file name, so a"b is looked up as
// a_b.json. The last argument turns the case names into test names, so they must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraProfileLookup,
    testing::Values(
        LookupCase{"spaces_find_the_built_in_then_the_cache_answers", [](const fs::path&) {}, "  ILCE-7M4 |ILCE-7M4",
                   "answer   ILCE-7M4 : files=597 table=yes\n" + BUILT_IN},
        LookupCase{"lower_case_finds_no_built_in", [](const fs::path&) {}, "ilce-7m4", "answer ilce-7m4: none\n"},
        LookupCase{"user_file_replaces_the_built_in", [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4")); },
                   "ILCE-7M4", "answer ILCE-7M4: files=7 table=no\n"},
        LookupCase{"user_file_with_its_model_in_spaces", [](const fs::path& d) { user_file(d, profile_text(" ILCE-7M4 ")); },
                   "ILCE-7M4", "answer ILCE-7M4: files=7 table=no\n"},
        LookupCase{"model_mismatch", [](const fs::path& d) { user_file(d, profile_text("ILCE-7M3")); }, "ILCE-7M4",
                   "zorva: ignoring camera profile {dir}/ILCE-7M4.json: it is for \"ILCE-7M3\", not \"ILCE-7M4\"\n" +
                       BUILT_IN},
        LookupCase{"mismatch_quotes_both_models",
                   [](const fs::path& d) { zorva_test::write_text(d / "a_b.json", profile_text("a\"b\\\n")); }, "a\"b\t",
                   "zorva: ignoring camera profile {dir}/a_b.json: it is for \"a\\\"b\\\\\\n\", not \"a\\\"b\"\n"
                   "answer a\"b\t: none\n"},
        LookupCase{"version_2", [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4", 2)); }, "ILCE-7M4",
                   NOT_USABLE + "(version 2, model \"ILCE-7M4\")\n" + BUILT_IN},
        LookupCase{"empty_model", [](const fs::path& d) { user_file(d, profile_text("", 1)); }, "ILCE-7M4",
                   NOT_USABLE + "(version 1, model \"\")\n" + BUILT_IN},
        LookupCase{"matrix_entry_of_8", [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4", 1, "[[8,0,0],[0,1,0],[0,0,1]]")); },
                   "ILCE-7M4", NOT_USABLE + "(version 1, model \"ILCE-7M4\")\n" + BUILT_IN},
        LookupCase{"matrix_entry_of_minus_9", [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4", 1, "[[1,0,0],[0,1,-9],[0,0,1]]")); },
                   "ILCE-7M4", NOT_USABLE + "(version 1, model \"ILCE-7M4\")\n" + BUILT_IN},
        LookupCase{"singular_matrix", [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4", 1, "[[1,2,3],[2,4,6],[0,0,1]]")); },
                   "ILCE-7M4", NOT_USABLE + "(version 1, model \"ILCE-7M4\")\n" + BUILT_IN},
        LookupCase{"one_saturation_division",
                   [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4", 1, IDENTITY, table_text(2, 1, 1, "[0,1,1]", 2))); },
                   "ILCE-7M4", NOT_USABLE + "(version 1, model \"ILCE-7M4\")\n" + BUILT_IN},
        LookupCase{"entries_not_the_product",
                   [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4", 1, IDENTITY, table_text(2, 2, 2, "[0,1,1]", 7))); },
                   "ILCE-7M4", NOT_USABLE + "(version 1, model \"ILCE-7M4\")\n" + BUILT_IN},
        LookupCase{"negative_saturation_scale",
                   [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4", 1, IDENTITY, table_text(1, 2, 1, "[0,-0.5,1]", 2))); },
                   "ILCE-7M4", NOT_USABLE + "(version 1, model \"ILCE-7M4\")\n" + BUILT_IN},
        LookupCase{"usable_table_of_a_user_file",
                   [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4", 1, IDENTITY, table_text(1, 2, 1, "[0,0,0]", 2))); },
                   "ILCE-7M4", "answer ILCE-7M4: files=7 table=yes\n"},
        LookupCase{"missing_key", [](const fs::path& d) { user_file(d, R"({"version": 1, "model": "ILCE-7M4", "files": 1, "matrix": [[1,0,0],[0,1,0],[0,0,1]]})"); },
                   "ILCE-7M4", "zorva: ignoring camera profile {dir}/ILCE-7M4.json: missing field `samples` at line 1 column 84\n" + BUILT_IN},
        LookupCase{"repeated_key", [](const fs::path& d) { user_file(d, R"({"version": 1, "model": "ILCE-7M4", "model": "X"})"); },
                   "ILCE-7M4", "zorva: ignoring camera profile {dir}/ILCE-7M4.json: duplicate field `model` at line 1 column 44\n" + BUILT_IN},
        LookupCase{"not_an_object", [](const fs::path& d) { user_file(d, "\"ILCE-7M4\""); }, "ILCE-7M4",
                   "zorva: ignoring camera profile {dir}/ILCE-7M4.json: invalid type: string \"ILCE-7M4\", expected struct CameraProfile at line 1 column 10\n" + BUILT_IN},
        LookupCase{"bad_json_of_a_model_without_a_built_in", [](const fs::path& d) { zorva_test::write_text(d / "X-T4.json", "{"); },
                   "X-T4", "zorva: ignoring camera profile {dir}/X-T4.json: malformed JSON (JSON document ended early in the middle of an object or array.) at line 1 column 0\nanswer X-T4: none\n"},
        LookupCase{"exactly_4_mib", [](const fs::path& d) { user_file(d, padded_to(profile_text("ILCE-7M4"), 4'194'304)); },
                   "ILCE-7M4", "answer ILCE-7M4: files=7 table=no\n"},
        LookupCase{"one_byte_more", [](const fs::path& d) { user_file(d, padded_to(profile_text("ILCE-7M4"), 4'194'305)); },
                   "ILCE-7M4", "zorva: ignoring camera profile {dir}/ILCE-7M4.json: 4194305 bytes is too large for a camera profile\n" + BUILT_IN},
        LookupCase{"fifo_leaves_the_built_in", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "ILCE-7M4.json").c_str(), 0600), 0); },
                   "ILCE-7M4", BUILT_IN},
        LookupCase{"link_to_dev_zero_leaves_the_built_in",
                   [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "ILCE-7M4.json"); }, "ILCE-7M4", BUILT_IN},
        LookupCase{"empty_variable_is_the_current_folder", [](const fs::path& d) { user_file(d, profile_text("ILCE-7M4")); },
                   "ILCE-7M4", "answer ILCE-7M4: files=7 table=no\n", LookupCase::Folder::Empty},
        LookupCase{"no_folder_without_settings", [](const fs::path&) {}, "ILCE-7M4|X-T4", BUILT_IN + "answer X-T4: none\n",
                   LookupCase::Folder::None}),
    [](const auto& info) { return std::string(info.param.name); });

// Here files=7 shows that the user file answered, and read=1 that the threads that came at the
// same time did not read it again.
TEST(CameraProfileLookup, SixteenThreadsReadOneFileOnce) {
    const zorva_test::TempDir dir;
    user_file(dir.path(), profile_text("ILCE-7M4"));
    EXPECT_EQ(run_child("threads", {{"ZORVA_CAMERA_PROFILES", dir.path().string()}}), "same=true read=1 files=7 table=no\n");
}

// ---- fresh runs: the key ------------------------------------------------------------------

std::string key_in_child(const fs::path& folder) {
    // Passing no file to add keeps the child to a single key line, which callers compare with its
    // newline included.
    return run_child("key", {{"ZORVA_CAMERA_PROFILES", folder.string()}, {"ZORVA_PROFILES_ADD", std::nullopt}});
}

// The hasher comes in already holding the folder's entries, and the carried profile is added after
// them, because the order changes the hash. The key is the first 64-bit word of the result. An
// empty hasher gives the key of a folder without entries.
std::uint64_t built_ins_then(zorva::preview::hash::Hasher128 h) {
    return h.str("ILCE-7M4").str(carried_ilce_7m4()).finish().words[0];
}

// Sets access and modification time to a whole second, so the expected hash can be worked out from
// a known number.
void set_mtime(const fs::path& p, std::int64_t seconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Every key here comes from a new child process, since one process would go on giving its first
// key after the folder changed.
TEST(CameraProfileKey, FollowsTheFolderAtStart) {
    const zorva_test::TempDir dir;
    const fs::path a = dir / "a.json";
    zorva_test::write_text(a, "{}");
    // Done after the write, which would otherwise leave the current time on the file.
    set_mtime(a, 1'700'000'000);
    const std::string first = key_in_child(dir.path());
    // The names, sizes and times in order, then the carried profiles' models and exact texts.
    zorva::preview::hash::Hasher128 h;
    // "{}" is 2 bytes long, so the entry goes in as name, 2, time. It is no usable profile, yet it
    // counts: the key looks at the entry, not at whether its text parses.
    h.str("a.json").u64(2).u64(1'700'000'000);
    EXPECT_EQ(first, fmt::format("key {:016x}\n", built_ins_then(h)));
    EXPECT_EQ(key_in_child(dir.path()), first);  // stable across runs

    // Four near misses: an ending in capitals, a folder, a .json file one level down, and a name
    // with nothing before the ending.
    zorva_test::write_text(dir / "x.JSON", "{}");
    fs::create_directory(dir / "sub.d");
    zorva_test::write_text(dir / "sub.d/c.json", "{}");
    zorva_test::write_text(dir / ".json", "{}");
    EXPECT_EQ(key_in_child(dir.path()), first);  // none of these is a ".json" entry of the folder

    // Same name and size, one second later, so only the time can change the key.
    set_mtime(a, 1'700'000'001);
    const std::string touched = key_in_child(dir.path());
    EXPECT_NE(touched, first);
    // Now 3 bytes instead of 2. The time is set back to the value of the step before, which leaves
    // the size as the only difference.
    zorva_test::write_text(a, "{ }");
    set_mtime(a, 1'700'000'001);
    const std::string grown = key_in_child(dir.path());
    EXPECT_NE(grown, touched);
    // Its time is left as written because the key only has to differ, not match a computed value.
    zorva_test::write_text(dir / "b.json", "{}");
    EXPECT_NE(key_in_child(dir.path()), grown);
}

// The counterpart of the folder test: a file added while the process runs must not move the key,
// so that keys made earlier in the run still match.
TEST(CameraProfileKey, KeptWhileTheProgramRuns) {
    const zorva_test::TempDir dir;
    const auto both = run_child("key", {{"ZORVA_CAMERA_PROFILES", dir.path().string()},
                                        {"ZORVA_PROFILES_ADD", (dir / "new.json").string()}});
    const auto lines = split_on(both, '\n');
    ASSERT_EQ(lines.size(), 2u) << both;
    EXPECT_EQ(lines[0], lines[1]);
    // The folder was empty when the first key was taken, so the key covers the carried profile
    // alone. The newline is put back because splitting removed it.
    EXPECT_EQ(lines[0] + "\n", fmt::format("key {:016x}\n", built_ins_then({})));
    EXPECT_NE(key_in_child(dir.path()), lines[0] + "\n");  // the next start sees the file
}

// A folder that does not exist and a path that is a plain file both count as having no entries:
// the key is the same as for an empty folder, and the child still ends normally.
TEST(CameraProfileKey, UnreadableFolderGivesTheBuiltInsKey) {
    const zorva_test::TempDir dir;
    const std::string built_ins = fmt::format("key {:016x}\n", built_ins_then({}));
    EXPECT_EQ(key_in_child(dir / "missing"), built_ins);
    zorva_test::write_text(dir / "file", "{}");
    EXPECT_EQ(key_in_child(dir / "file"), built_ins);
}

}  // namespace
