// A library killed at any moment keeps every change a command acknowledged, and nothing
// that was not issued: its state on reopening is that of a prefix of the commands run.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "library_stores.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"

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
                return done(x.set_develop(id, std::move(doc), "Exposure"));
            });
    }
    return nlohmann::json(nullptr);
}

Model read_back(const fs::path& folder) {
    Session s;
    const auto opened = s.open_library(folder, false);
    EXPECT_TRUE(opened) << opened.error().message();
    Model out;
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        const auto* p = s.library.catalog.find_photo(PhotoId{id});
        if (!p) continue;
        out[id] = {p->rating, static_cast<int>(p->flag), p->meta.title, p->develop->light.exposure};
    }
    return out;
}

TEST(KilledLibrary, KeepsEveryAcknowledgedChangeAndAPrefixOfTheRest) {
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    {
        Session s;
        ASSERT_TRUE(s.open_library(folder, false));
        ASSERT_TRUE(samples::add_photos(s, PHOTOS));
    }
    Model model = read_back(folder);
    ASSERT_EQ(model.size(), PHOTOS);

    std::mt19937 rng(20261218);
    for (int round = 0; round < ROUNDS; ++round) {
        const auto commands = script(static_cast<std::uint32_t>(round + 1));
        const int wait_for = static_cast<int>(rng() % (COMMANDS + 1));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Session s;
            if (!s.open_library(folder, false)) _exit(3);
            for (int i = 0; i < COMMANDS; ++i) {
                if (!run(s, commands[i])) _exit(4);
                const std::string line = std::to_string(i) + "\n";
                if (write(fds[1], line.data(), line.size()) < 0) _exit(5);
            }
            _exit(0);
        }
        close(fds[1]);
        FILE* acks = fdopen(fds[0], "r");
        int acknowledged = 0;
        char line[32];
        while (acknowledged < wait_for && std::fgets(line, sizeof line, acks)) ++acknowledged;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        std::fclose(acks);
        // Killed, or done with every command; never failed.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "round " << round;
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

}  // namespace
