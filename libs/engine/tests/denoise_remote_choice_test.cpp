// A loaded denoise network beside a remote denoise server (the fake one of the remote
// client's tests): when its tiles go to the server, what the device description says in each
// of the server's states, and the server named by the environment.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "../../denoise/tests/remote_server.h"
#include "denoise_network_fakes.h"
#include "zorva/denoise_core/archive/hash.h"

namespace denoise_remote_choice {
namespace {

using namespace denoise_fakes;
using denoise_test::fake_server;
using denoise_test::SHA;
using nlohmann::json;
using zorva::denoise::cpu::check_tile;
namespace remote = zorva::denoise::remote;

// The environment variable set (or removed) while it lives.
class EnvSet {
public:
    // A missing value removes the variable, which differs from setting it to empty text. The
    // destructor undoes either one, so a test that stops early at an ASSERT still leaves the
    // environment as it was.
    EnvSet(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string at once, because getenv's pointer may no longer hold the old text
        // after the setenv or unsetenv below.
        if (const char* was = std::getenv(name)) was_ = was;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvSet() {
        if (was_)
            ::setenv(name_, was_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    // Empty when the variable did not exist, so that it is removed again and not left behind as an
    // empty one.
    std::optional<std::string> was_;
};

// The server's measured times and failure text, which the tests cannot fix.
json without_server_times(json device) {
    device = without_times(std::move(device));
    if (device.contains("remote"))
        for (const char* key : {"remoteMs", "localMs"})
            if (device["remote"].contains(key)) {
                // The type is checked before the value is replaced, or a time given as text would
                // go unnoticed. A key that is absent stays absent, so comparing the whole object
                // still shows which times were reported.
                EXPECT_TRUE(device["remote"][key].is_number()) << key;
                device["remote"][key] = "measured";
            }
    return device;
}

// A card that answers the check tile instantly, so the server is always the slower.
std::shared_ptr<CardScript> instant_card() {
    auto script = std::make_shared<CardScript>();
    // Worked out once, outside the lambda, so the card's measured time does not include the
    // processor's work. The script ignores its input, so its answer is right for the check tile
    // alone.
    const auto answer = cpu_answer(check_tile(TILE));
    script->answer = [answer](std::span<const float>) { return answer; };
    return script;
}

class DenoiseRemoteChoice : public ::testing::Test {
protected:
    // One server listens for the whole suite and the tests share its port; SetUp resets it between
    // them.
    static void SetUpTestSuite() { port_ = fake_server().listen(); }
    void SetUp() override {
        fake_server().reset();
        // The digest and tile side match what with_server gives its client. A test that wants a
        // mismatch calls config again before it asks for a runner.
        fake_server().config({{"sha256", SHA}, {"tile", TILE}, {"id", "m1"}, {"version", "1"}, {"device", "remote gpu"}});
        model_ = install_model(dir_.path());
    }
    static std::string address() { return "127.0.0.1:" + std::to_string(port_); }

    // Builds the network with a server side and a scripted card. On failure it returns null, so
    // callers must check the pointer before using it.
    std::shared_ptr<dn::Network> with_server(const std::shared_ptr<CardScript>& card) {
        dn::DenoiserManifest m = description();
        m.sha256 = SHA;
        auto side = std::make_unique<dn::RemoteSide>(std::make_unique<remote::Remote>(address(), "", SHA, TILE));
        auto net = dn::network(model_, m, std::move(side), fake_card(card));
        // ASSERT macros return void and cannot be used in a function with a result, hence a
        // recorded failure and a null pointer.
        if (!net) ADD_FAILURE() << net.error().message;
        return net ? *net : nullptr;
    }
    // Counts the logged requests holding this exact text, with no space after the colon. Tests
    // compare counts taken before and after a step, which shows whether a tile went to the server.
    static int runs_received() {
        int runs = 0;
        for (const auto& line : fake_server().log().requests) runs += line.find(R"("op":"run")") != std::string::npos;
        return runs;
    }

    zorva_test::TempDir dir_;
    fs::path model_;
    static inline std::uint16_t port_ = 0;
};

TEST_F(DenoiseRemoteChoice, OnTheProcessorWithNoCardEveryTileGoesToTheServer) {
    const auto card = true_card();
    const auto net = with_server(card);
    ASSERT_TRUE(net);
    // Until a runner is asked for, the server is only "pending": describing the device does not
    // settle its state.
    EXPECT_EQ(net->device(dn::RunOn::Cpu),
              (json{{"kind", "cpu"},
                    {"reason", "the processor is chosen in Settings"},
                    {"retry", false},
                    {"remote", {{"address", address()}, {"state", "pending"}}}}));
    const auto [runner, parallel] = net->runner(dn::RunOn::Cpu, 3);
    // The network hands out itself as the runner when the server takes part. The cast gives both
    // pointers the same type for the comparison.
    EXPECT_EQ(runner.get(), static_cast<const dn::TileRunner*>(net.get()));
    EXPECT_EQ(parallel, 3u + 4u) << "four more tiles in flight to the server";
    EXPECT_EQ(without_server_times(net->device(dn::RunOn::Cpu))["remote"],
              (json{{"address", address()}, {"device", "remote gpu"}, {"state", "used"}, {"remoteMs", "measured"},
                    {"failures", 0}}));
    const int greeted = runs_received();
    EXPECT_EQ(greeted, 2) << "two timed check tiles";
    const auto answer = net->run(check_tile(TILE));
    ASSERT_TRUE(answer) << answer.error().message();
    // Each cell of the tile becomes 2 × 2 output pixels of three colours: 2 × 2 × 3 = 12 values.
    EXPECT_EQ(answer->size(), 12u * TILE * TILE);
    EXPECT_NE(*answer, *cpu_answer(check_tile(TILE))) << "the server's own answer";
    EXPECT_EQ(runs_received(), greeted + 1);
    // With the processor chosen, the card is never even built.
    EXPECT_EQ(card->builds.load(), 0);
}

TEST_F(DenoiseRemoteChoice, AServerSlowerThanTheCardIsNotUsed) {
    const auto card = instant_card();
    const auto net = with_server(card);
    ASSERT_TRUE(net);
    // Six threads are asked for, but on the card the answer is four whatever that number.
    const auto [runner, parallel] = net->runner(dn::RunOn::Gpu, 6);
    EXPECT_EQ(parallel, 4u) << "the card's four, none for the server";
    EXPECT_EQ(without_server_times(net->device(dn::RunOn::Gpu)),
              (json{{"kind", "gpu"},
                    {"adapter", ADAPTER},
                    {"cardMs", "measured"},
                    {"cpuMs", "measured"},
                    {"fellBack", 0},
                    {"remote",
                     {{"address", address()}, {"device", "remote gpu"}, {"state", "slower"}, {"remoteMs", "measured"},
                      {"localMs", "measured"}, {"failures", 0}}}}));
    const auto local = net->device(dn::RunOn::Gpu);
    // With a card in use, the server is measured against the card's time and not the processor's.
    EXPECT_EQ(local["remote"]["localMs"], local["cardMs"]);
    // Both counts are taken after the check tiles, so the differences below belong to the one tile
    // run here.
    const int greeted = runs_received();
    const int on_card = card->tiles.load();
    EXPECT_EQ(net->run(check_tile(TILE)), cpu_answer(check_tile(TILE)));
    EXPECT_EQ(runs_received(), greeted);
    EXPECT_EQ(card->tiles.load(), on_card + 1);
}

TEST_F(DenoiseRemoteChoice, AServerThatFailedThreeTilesIsGivenUpAndItsTilesRunHere) {
    const auto net = with_server(true_card());
    ASSERT_TRUE(net);
    (void)net->runner(dn::RunOn::Cpu, 2);
    // The server must be in use first; otherwise the tiles below would not reach it and nothing
    // could fail.
    ASSERT_EQ(net->device(dn::RunOn::Cpu)["remote"]["state"], "used");
    // One closed connection for each of the three tiles below, which makes the three failures
    // expected afterwards.
    fake_server().script({{{"close", true}}, {{"close", true}}, {{"close", true}}});
    const auto tile = check_tile(TILE);
    // The caller sees no error: a tile the server drops is run again here and gives the
    // processor's answer.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(net->run(tile), cpu_answer(tile)) << "tile " << k;
    const json given_up = net->device(dn::RunOn::Cpu)["remote"];
    EXPECT_EQ(given_up["state"], "given up");
    EXPECT_EQ(given_up["failures"], 3);
    EXPECT_TRUE(given_up["lastError"].is_string()) << given_up.dump();

    const int sent = runs_received();
    const auto [runner, parallel] = net->runner(dn::RunOn::Cpu, 2);
    // Once given up, the server adds no lanes: the runner is no longer the network itself and the
    // two threads asked for stay two.
    EXPECT_NE(runner.get(), static_cast<const dn::TileRunner*>(net.get()));
    EXPECT_EQ(parallel, 2u);
    // Calling the network directly still works, and the unchanged request count shows that it no
    // longer tries the server.
    EXPECT_EQ(net->run(tile), cpu_answer(tile));
    EXPECT_EQ(runs_received(), sent);
}

TEST_F(DenoiseRemoteChoice, AServerWithAnotherModelIsUnavailable) {
    fake_server().config({{"sha256", std::string(64, 'f')}});
    const auto net = with_server(true_card());
    ASSERT_TRUE(net);
    const auto [runner, parallel] = net->runner(dn::RunOn::Cpu, 2);
    EXPECT_NE(runner.get(), static_cast<const dn::TileRunner*>(net.get()));
    EXPECT_EQ(parallel, 2u);
    const json server = net->device(dn::RunOn::Cpu)["remote"];
    EXPECT_EQ(server["address"], address());
    EXPECT_EQ(server["state"], "unavailable");
    EXPECT_FALSE(server["reason"].get<std::string>().empty());
    // Address, state and reason only: a server refused for its model has no times, device or
    // failure count.
    EXPECT_EQ(server.size(), 3u) << server.dump();
}

TEST_F(DenoiseRemoteChoice, TheServerIsNamedByTheEnvironment) {
    const auto digest = zorva::denoise_core::hash::sha256_file(model_);
    ASSERT_TRUE(digest);
    // The description used here has no digest, so the client takes the model file's own, and the
    // server has to know that one.
    fake_server().config({{"sha256", *digest}});
    dn::DenoiserManifest without_digest = description();
    struct Case {
        const char* what;
        std::optional<std::string> url;
        fs::path model;
        bool made;
    };
    const Case cases[] = {
        {"no variable", std::nullopt, model_, false},
        {"only spaces", "   ", model_, false},
        {"a model file that cannot be read for its digest", address(), dir_ / "missing.onnx", false},
        {"an address with spaces around it", " \t" + address() + " ", model_, true},
    };
    // Set for the whole test, so that a token in the developer's own environment cannot affect any
    // case.
    const EnvSet token("ZORVA_DENOISE_TOKEN", "  ");
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case starts from the original environment.
        const EnvSet url("ZORVA_DENOISE_URL", c.url);
        auto side = dn::RemoteSide::from_env(c.model, without_digest);
        ASSERT_EQ(side != nullptr, c.made) << c.what;
        if (!side) continue;
        // The spaces and the tab around the address are trimmed.
        EXPECT_EQ(side->client().address(), address()) << c.what;
        // The model file's digest is the one the server knows.
        const auto net = dn::network(model_, without_digest, std::move(side), fake_card(true_card()));
        ASSERT_TRUE(net);
        (void)(*net)->runner(dn::RunOn::Cpu, 1);
        EXPECT_EQ((*net)->device(dn::RunOn::Cpu)["remote"]["state"], "used") << (*net)->device(dn::RunOn::Cpu).dump();
    }
}

}  // namespace
}  // namespace denoise_remote_choice
