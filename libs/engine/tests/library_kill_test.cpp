// A library killed at any moment keeps every change a command acknowledged, and nothing
// that was not issued: its state on reopening is that of a prefix of the commands run.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "library_stores.h"
#include "rerun_child.h"
#include "sanitizer_bounds.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"

namespace {

namespace fs = std::filesystem;
using zorva::engine::Session;
using zorva::engine::cmd::Outcome;
using samples::zm::PhotoId;

constexpr std::uint64_t PHOTOS = 6;
constexpr int COMMANDS = 60;
constexpr int ROUNDS = 8;

enum class Kind { Rating, Flag, Title, Exposure };

struct Change {
    Kind kind;
    std::uint64_t photo;
    int value;
};

struct State {
    int rating = 0;
    int flag = 0;
    std::string title;
    double exposure = 0;
    friend bool operator==(const State&, const State&) = default;
};
using Model = std::map<std::uint64_t, State>;

std::vector<Change> script(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Change> out;
    for (int i = 0; i < COMMANDS; ++i) {
        const auto kind = static_cast<Kind>(rng() % 4);
        out.push_back({kind, 1 + rng() % PHOTOS, static_cast<int>(rng() % 6)});
    }
    return out;
}

void apply(Model& model, const Change& c) {
    auto& st = model[c.photo];
    switch (c.kind) {
        case Kind::Rating: st.rating = c.value; break;
        case Kind::Flag: st.flag = c.value % 3; break;
        case Kind::Title: st.title = "title " + std::to_string(c.value); break;
        case Kind::Exposure: st.exposure = c.value * 0.25 - 0.5; break;
    }
}

Outcome run(Session& s, const Change& c) {
    const PhotoId id{c.photo};
    const auto done = [](std::expected<void, zorva::engine::EngineError> r) -> Outcome {
        if (!r) return std::unexpected(r.error());
        return nlohmann::json(nullptr);
    };
    switch (c.kind) {
        case Kind::Rating:
            return s.run_command("photo.setRating", nlohmann::json{{"rating", c.value}}, [&](Session& x) {
                return done(x.commit("Rating", samples::zo::SetRating{id, static_cast<std::uint8_t>(c.value)}));
            });
        case Kind::Flag:
            return s.run_command("photo.setFlag", nlohmann::json{{"flag", c.value}}, [&](Session& x) {
                return done(x.commit("Flag", samples::zo::SetFlag{id, static_cast<samples::zm::Flag>(c.value % 3)}));
            });
        case Kind::Title:
            return s.run_command("metadata.set", nlohmann::json{{"title", c.value}}, [&](Session& x) {
                auto meta = x.library.catalog.find_photo(id)->meta;
                meta.title = "title " + std::to_string(c.value);
                return done(x.commit("Title", samples::zo::SetMeta{id, std::move(meta)}));
            });
        case Kind::Exposure:
            return s.run_command("develop.set", nlohmann::json{{"exposure", c.value}}, [&](Session& x) {
                auto doc = *x.library.catalog.find_photo(id)->develop;
                doc.light.exposure = c.value * 0.25 - 0.5;
                return done(zorva::engine::DevelopEdits{x}.set_develop(id, std::move(doc), "Exposure"));
            });
    }
    return nlohmann::json(nullptr);
}

Model read_back(const fs::path& folder) {
    Session s;
    const auto opened = zorva::engine::LibraryFiles{s}.open_library(folder, false);
    EXPECT_TRUE(opened) << opened.error().message();
    Model out;
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        const auto* p = s.library.catalog.find_photo(PhotoId{id});
        if (!p) continue;
        out[id] = {p->rating, static_cast<int>(p->flag), p->meta.title, p->develop->light.exposure};
    }
    return out;
}

// A child process with the library open, running the running test's `body` (see as_child)
// on `part`; the parent reads the acknowledgements it writes from `acks`. It is this test
// program again rather than a fork: the child runs a whole library, and a forked copy of a
// program with threads can find a lock of theirs (the sanitizers' allocator's) held for ever.
struct Child {
    pid_t pid = -1;
    int acks = -1;
};

constexpr int ACKS = 3;  // the child's descriptor for its acknowledgements

// Waits `delay_us` as the build runs: a sanitized command takes several times as long, and
// the kills' delays must still reach past its end.
void wait_scaled(int delay_us) {
    usleep(static_cast<useconds_t>(zorva_test::time_bound(std::chrono::microseconds(delay_us)).count()));
}

Child start_child(const fs::path& folder, const std::string& part) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const auto started =
        zorva_test::start_test_in_child(std::string(test->test_suite_name()) + "." + test->name(),
                                        {{"ZORVA_KILLED_LIBRARY", folder.string()}, {"ZORVA_KILLED_PART", part}}, ACKS);
    return {started.pid, started.out};
}

// In the child start_child started, and only there: opens the library and ends the process
// with the status `body` answers, given the library, its part and the descriptor for its
// acknowledgements.
template <class Body>
void as_child(Body body) {
    const char* folder = std::getenv("ZORVA_KILLED_LIBRARY");
    const char* part = std::getenv("ZORVA_KILLED_PART");
    if (folder == nullptr || part == nullptr) return;
    Session s;
    if (!zorva::engine::LibraryFiles{s}.open_library(folder, false)) _exit(3);
    _exit(body(s, std::string(part), ACKS));
}

// Killed now: whether it ended so, or had finished with success; never failed.
bool killed_or_done(const Child& child) {
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(KilledLibrary, KeepsEveryAcknowledgedChangeAndAPrefixOfTheRest) {
    // The part: the seed of the commands' script.
    as_child([](Session& s, const std::string& part, int ack) {
        const auto commands = script(static_cast<std::uint32_t>(std::stoul(part)));
        for (int i = 0; i < COMMANDS; ++i) {
            if (!run(s, commands[i])) return 4;
            const std::string line = std::to_string(i) + "\n";
            if (write(ack, line.data(), line.size()) < 0) return 5;
        }
        return 0;
    });
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        ASSERT_TRUE(samples::add_photos(s, PHOTOS));
    }
    Model model = read_back(folder);
    ASSERT_EQ(model.size(), PHOTOS);

    std::mt19937 rng(20261218);
    for (int round = 0; round < ROUNDS; ++round) {
        const auto commands = script(static_cast<std::uint32_t>(round + 1));
        const int wait_for = static_cast<int>(rng() % (COMMANDS + 1));
        const Child child = start_child(folder, std::to_string(round + 1));
        ASSERT_GE(child.pid, 0);
        FILE* acks = fdopen(child.acks, "r");
        int acknowledged = 0;
        char line[32];
        while (acknowledged < wait_for && std::fgets(line, sizeof line, acks)) ++acknowledged;
        const bool ended_well = killed_or_done(child);
        std::fclose(acks);
        ASSERT_TRUE(ended_well) << "round " << round;
        ASSERT_EQ(acknowledged, wait_for) << "round " << round;

        const Model found = read_back(folder);
        Model expected = model;
        for (int i = 0; i < acknowledged; ++i) apply(expected, commands[i]);
        int prefix = acknowledged;
        while (expected != found && prefix < COMMANDS) apply(expected, commands[prefix++]);
        ASSERT_EQ(found, expected) << "round " << round << ": no prefix from " << acknowledged << " commands on";
        model = found;
    }
}

// "photo.rate" of 10,000 photos is one record: a kill at any moment during the command (its
// append included) leaves none or all of them rated on reopening, and all once it answered.
TEST(KilledLibrary, ABatchOfTenThousandIsAppliedWholeOrNotAtAll) {
    constexpr std::uint64_t BATCH = 10'000;
    // The part: the rating given.
    as_child([](Session& s, const std::string& part, int ack) {
        for (std::uint64_t id = 1; id <= BATCH; ++id) s.library.view.selection.push_back(PhotoId{id});
        if (write(ack, "r", 1) != 1) return 5;
        if (!s.execute("photo.rate", nlohmann::json{{"rating", std::stoi(part)}})) return 4;
        if (write(ack, "d", 1) != 1) return 5;
        return 0;
    });
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        ASSERT_TRUE(samples::add_photos(s, BATCH));
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.compact_library());
    }
    // What the reopened library holds; its log then goes into the snapshot, so that every
    // round opens as fast.
    const auto ratings = [&] {
        Session s;
        EXPECT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        std::map<int, std::uint64_t> count;
        for (std::uint64_t id = 1; id <= BATCH; ++id) ++count[s.library.catalog.find_photo(PhotoId{id})->rating];
        EXPECT_TRUE(zorva::engine::LibraryFiles{s}.compact_library());
        return count;
    };
    int rating = 0;
    std::set<bool> seen;  // whether a kill came before the batch was on disk
    for (const int delay_us : {0, 500, 2000, 5000, 10000, 20000, 40000, 80000, 160000, 640000}) {
        const int next = rating % 5 + 1;
        const Child child = start_child(folder, std::to_string(next));
        ASSERT_GE(child.pid, 0);
        char got = 0;
        ASSERT_EQ(read(child.acks, &got, 1), 1);  // opened and about to run the command
        wait_scaled(delay_us);
        const bool ended_well = killed_or_done(child);
        const bool answered = read(child.acks, &got, 1) == 1;
        close(child.acks);
        ASSERT_TRUE(ended_well) << delay_us;

        const auto found = ratings();
        ASSERT_EQ(found.size(), 1u) << delay_us << " us: part of the batch was applied";
        const int now = found.begin()->first;
        ASSERT_TRUE(now == rating || now == next) << delay_us;
        if (answered) {
            ASSERT_EQ(now, next) << delay_us << " us: an answered command was lost";
        }
        seen.insert(now == next);
        rating = now;
    }
    // The delays reach from before the batch was written to after.
    EXPECT_EQ(seen.size(), 2u);
}

// "photo.rename" of 20 photos with sidecars in a library on disk, killed at random moments:
// on reopening every photo's recorded path holds its own bytes with its sidecar beside it,
// and no file is lost or doubled.
TEST(KilledLibrary, ARenameOfTwentyPhotosWithSidecarsLosesAndDoublesNoFile) {
    constexpr std::uint64_t RENAMED = 20;
    // The part: the names' template.
    as_child([](Session& s, const std::string& part, int ack) {
        for (std::uint64_t id = 1; id <= RENAMED; ++id) s.library.view.selection.push_back(PhotoId{id});
        if (write(ack, "r", 1) != 1) return 5;
        if (!s.execute("photo.rename", nlohmann::json{{"template", part}})) return 4;
        if (write(ack, "d", 1) != 1) return 5;
        return 0;
    });
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    const auto shoot = tmp / "Shoot";
    fs::create_directories(shoot);
    const auto raw_bytes = [](std::uint64_t id) { return "raw bytes of photo " + std::to_string(id); };
    const auto xmp_bytes = [](std::uint64_t id) { return "<x:xmpmeta>" + std::to_string(id) + "</x:xmpmeta>"; };
    std::multiset<std::string> every_file;
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        samples::zo::Batch add;
        for (std::uint64_t id = 1; id <= RENAMED; ++id) {
            const auto name = "P_" + std::to_string(id);
            zorva_test::write_text(shoot / (name + ".CR3"), raw_bytes(id));
            zorva_test::write_text(shoot / (name + ".xmp"), xmp_bytes(id));
            every_file.insert(raw_bytes(id));
            every_file.insert(xmp_bytes(id));
            add.ops.push_back(samples::zo::AddPhoto{samples::zm::Photo::create(
                PhotoId{id}, samples::zm::Source::file((shoot / (name + ".CR3")).string()), name + ".CR3", "CR3", 60,
                40, "2026-09-28T09:30:00")});
        }
        ASSERT_TRUE(s.apply_system(samples::zo::Op(std::move(add))));
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    }

    std::mt19937 rng(20261229);
    std::vector<int> delays_us = {0, 500000};
    for (int i = 0; i < 22; ++i) delays_us.push_back(static_cast<int>(rng() % 8000));
    bool saw_none = false, saw_all = false;
    for (std::size_t round = 0; round < delays_us.size(); ++round) {
        const std::string name_template = round % 2 ? "Day-{seq:3}" : "Trip-{seq:3}";
        const Child child = start_child(folder, name_template);
        ASSERT_GE(child.pid, 0);
        char got = 0;
        ASSERT_EQ(read(child.acks, &got, 1), 1);
        wait_scaled(delays_us[round]);
        const bool ended_well = killed_or_done(child);
        const bool answered = read(child.acks, &got, 1) == 1;
        close(child.acks);
        const auto where = "round " + std::to_string(round) + ", killed after " + std::to_string(delays_us[round]) + " us";
        ASSERT_TRUE(ended_well) << where;

        Session s;
        const auto opened = zorva::engine::LibraryFiles{s}.open_library(folder, false);
        ASSERT_TRUE(opened) << where << ": " << opened.error().message();
        std::size_t renamed = 0;
        for (std::uint64_t id = 1; id <= RENAMED; ++id) {
            const auto* photo = s.library.catalog.find_photo(PhotoId{id});
            ASSERT_NE(photo, nullptr) << where;
            const fs::path at = photo->source.as_file()->path;
            EXPECT_EQ(zorva_test::read_text(at), raw_bytes(id)) << where << ": photo " << id << " at " << at;
            EXPECT_EQ(zorva_test::read_text(fs::path(at).replace_extension("xmp")), xmp_bytes(id))
                << where << ": the sidecar of photo " << id;
            if (at.filename().string().starts_with(name_template.substr(0, 4))) ++renamed;
        }
        std::multiset<std::string> on_disk;
        for (const auto& entry : fs::directory_iterator(shoot)) on_disk.insert(zorva_test::read_text(entry.path()));
        EXPECT_EQ(on_disk, every_file) << where << ": a file was lost or doubled";
        // A kill between two moves leaves some photos renamed: the catalog follows them there.
        if (answered) EXPECT_EQ(renamed, RENAMED) << where << ": an answered rename was lost";
        saw_none = saw_none || renamed == 0;
        saw_all = saw_all || renamed == RENAMED;
        if (testing::Test::HasFailure()) break;
    }
    // The delays reach from before the first move to after the answer.
    EXPECT_TRUE(saw_none);
    EXPECT_TRUE(saw_all);
}

}  // namespace
