// The console's MIDI side on an in-memory MIDI system: the message table, the name match,
// the source listing and opening every matching source.
#include <gtest/gtest.h>

#include <chrono>

#include "agent_fixtures.h"
#include "midi_fakes.h"

namespace {

using namespace agent_test;
namespace drv = loupedeck_zorva::driver;
using drv::EventKind;

struct MessageCase {
    std::vector<std::uint8_t> bytes;
    // None when the message must be dropped.
    std::optional<drv::ConsoleEvent> event;
};

TEST(MidiMessages, BecomeConsoleEvents) {
    // A turn's value is a 7-bit signed number: 63 stays 63, 64 becomes 64 - 128 = -64 and 127
    // becomes -1. A press with value 0 counts as a release, and the strength of a press or release
    // is not passed on, so `delta` is 0. With the top bit cut off, 0xC4 is 0x44 and 0x80 is 0,
    // which makes that message a release.
    const std::vector<MessageCase> cases = {
        {{0xB0, 33, 0}, drv::ConsoleEvent{EventKind::Turn, 33, 0}},
        {{0xB0, 33, 1}, drv::ConsoleEvent{EventKind::Turn, 33, 1}},
        {{0xB0, 33, 63}, drv::ConsoleEvent{EventKind::Turn, 33, 63}},
        {{0xB0, 33, 64}, drv::ConsoleEvent{EventKind::Turn, 33, -64}},
        {{0xB0, 33, 127}, drv::ConsoleEvent{EventKind::Turn, 33, -1}},
        {{0xBF, 5, 2}, drv::ConsoleEvent{EventKind::Turn, 5, 2}},
        {{0x90, 76, 127}, drv::ConsoleEvent{EventKind::Press, 76, 0}},
        {{0x90, 76, 1}, drv::ConsoleEvent{EventKind::Press, 76, 0}},
        {{0x90, 76, 0}, drv::ConsoleEvent{EventKind::Release, 76, 0}},
        {{0x80, 76, 0}, drv::ConsoleEvent{EventKind::Release, 76, 0}},
        {{0x80, 76, 90}, drv::ConsoleEvent{EventKind::Release, 76, 0}},
        // Channel 16 is channel 1.
        {{0x9F, 76, 127}, drv::ConsoleEvent{EventKind::Press, 76, 0}},
        {{0x8F, 76, 64}, drv::ConsoleEvent{EventKind::Release, 76, 0}},
        // Data bytes are 7 bits.
        {{0x90, 0xC4, 0x80}, drv::ConsoleEvent{EventKind::Release, 0x44, 0}},
        {{0xB0, 0x81, 0xFF}, drv::ConsoleEvent{EventKind::Turn, 1, -1}},
        // Too short, or of another kind.
        {{0xC0, 5}, std::nullopt},
        {{0xB0, 33}, std::nullopt},
        {{0x90}, std::nullopt},
        {{}, std::nullopt},
        {{0xE0, 0, 64}, std::nullopt},
        {{0xA0, 76, 20}, std::nullopt},
        {{0xF0, 0x7E, 0x00, 0xF7}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto event = pf::console_event(c.bytes);
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // Ends the test on a mismatch, because the lines below read both events; when both are
        // none there is nothing more to compare.
        ASSERT_EQ(event.has_value(), c.event.has_value());
        if (!event) continue;
        EXPECT_EQ(event->kind, c.event->kind);
        EXPECT_EQ(event->control, c.event->control);
        EXPECT_EQ(event->delta, c.event->delta);
    }
}

TEST(MidiSources, MatchInAnyLetterCase) {
    // Name, wanted text, expected result. The wanted text must lie within the name, not the other
    // way round, so "Loupe" doesn't match "loupedeck". An empty text lies within every name, even
    // an empty one.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"Loupedeck+ 20:0", "loupedeck", true},
        {"LOUPEDECK+ 20:0", "loupedeck", true},
        {"Loupedeck+ 20:0", "LOUPEDECK", true},
        {"Midi Through Port-0 14:0", "loupedeck", false},
        {"Midi Through Port-0 14:0", "", true},
        {"", "", true},
        {"Loupe", "loupedeck", false},
        // Full Unicode case, not only ASCII.
        {"ĐÀN PHÍM 24:0", "đàn", true},
        {"ΣΟΦΙΑ", "σοφια", true},
    };
    for (const auto& [name, source, matches] : cases)
        EXPECT_EQ(pf::source_matches(name, source), matches) << name << " / " << source;
}

TEST(MidiSources, ListedInOrderWithoutUnreadableNames) {
    auto midi = std::make_shared<FakeMidi>();
    midi->set_sources({"Midi Through Port-0 14:0", std::nullopt, "Loupedeck+ 20:0"});
    // Unreadable sources are left out, so a place in this list is not a source index: "Loupedeck+
    // 20:0" is at 1 here but at 2 in the system.
    EXPECT_EQ(pf::midi_ports(*midi), (std::vector<std::string>{"Midi Through Port-0 14:0", "Loupedeck+ 20:0"}));
    EXPECT_EQ(midi->client_names(), std::vector<std::string>{"zorva-loupedeck"});

    midi->fail_clients("MIDI support could not be initialized");
    // The system's error comes through unchanged, with nothing added.
    EXPECT_EQ(pf::midi_ports(*midi), std::unexpected(std::string("MIDI support could not be initialized")));
}

class OpenMidi : public ::testing::Test {
protected:
    std::shared_ptr<FakeMidi> midi = std::make_shared<FakeMidi>();
    // `first` is the sending end handed to `open_midi`, `second` the receiving end read by
    // `received`.
    std::pair<drv::Sender, drv::Receiver> channel = drv::channel();

    // Takes what is already queued. The deadline is the present moment, so an empty channel gives
    // none at once instead of waiting. A message other than an event makes `std::get` throw, which
    // fails the test.
    std::vector<drv::ConsoleEvent> received() {
        std::vector<drv::ConsoleEvent> out;
        for (;;) {
            auto msg = channel.second.wait_until(std::chrono::steady_clock::now());
            if (!msg) return out;
            out.push_back(std::get<drv::Msg::Event>(msg->value).event);
        }
    }
};

TEST_F(OpenMidi, ListensToEveryMatchingSourceOnItsOwnClient) {
    LogCapture log;
    midi->set_sources({"Loupedeck+ 20:0", "Midi Through Port-0 14:0", std::nullopt, "Loupedeck+ 24:0"});
    // Declared outside the block so that the connections outlive `opened` and can be closed on
    // purpose by `reset` below.
    std::optional<pf::Midi> open;
    {
        auto opened = pf::open_midi(*midi, "LOUPEDECK", channel.first);
        ASSERT_TRUE(opened) << opened.error();
        open.emplace(std::move(*opened));
    }
    EXPECT_EQ(open->size(), 2u);
    EXPECT_EQ(midi->connections(), (std::vector<std::pair<std::string, std::string>>{{"Loupedeck+ 20:0", "in"},
                                                                                     {"Loupedeck+ 24:0", "in"}}));
    // A probe, then one client per source.
    EXPECT_EQ(midi->client_names(), std::vector<std::string>(3, "zorva-loupedeck"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"→ đang nghe Loupedeck+ 20:0", "→ đang nghe Loupedeck+ 24:0"}));

    // Both feed the same channel; unusable messages are dropped.
    midi->deliver("Loupedeck+ 20:0", {0xB0, 33, 127});
    // Each `deliver` returns after its callbacks have run, so the order of the events is fixed:
    // the turn first, then the release. This one is neither and must leave no trace.
    midi->deliver("Loupedeck+ 24:0", {0xE0, 0, 64});
    midi->deliver("Loupedeck+ 24:0", {0x9F, 76, 0});
    const auto events = received();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, EventKind::Turn);
    EXPECT_EQ(events[0].delta, -1);
    EXPECT_EQ(events[1].kind, EventKind::Release);
    EXPECT_EQ(events[1].control, 76);

    // Destroying the `Midi` must destroy its clients, since a client's destructor is what marks
    // its connection closed.
    open.reset();
    EXPECT_EQ(midi->open_connections(), 0u);
}

TEST_F(OpenMidi, EmptySourceOpensEverySource) {
    LogCapture log;
    midi->set_sources({"Loupedeck+ 20:0", "Midi Through Port-0 14:0"});
    auto open = pf::open_midi(*midi, "", channel.first);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->size(), 2u);
}

TEST_F(OpenMidi, ReportsWhatWentWrong) {
    LogCapture log;
    midi->set_sources({"Midi Through Port-0 14:0"});
    // The wanted text goes into the message as typed: the quote inside it is not escaped.
    EXPECT_EQ(pf::open_midi(*midi, "Loupe\"deck", channel.first).error(),
              "không thấy thiết bị MIDI tên chứa \"Loupe\"deck\". Loupedeck+ đã cắm chưa? Nếu phần mềm Loupedeck của "
              "hãng đang chạy thì tắt nó (nó chiếm thiết bị). Xem tên các cổng: loupedeck-zorva ports");

    midi->set_sources({"Loupedeck+ 20:0"});
    midi->fail_connects("error connecting MIDI input port");
    // A refused connection names its source first, so the user can tell which of several failed.
    EXPECT_EQ(pf::open_midi(*midi, "loupedeck", channel.first).error(),
              "Loupedeck+ 20:0: error connecting MIDI input port");

    // The connect error is still set, but creating a client comes before connecting, so the client
    // error is the one reported, without a source name.
    midi->fail_clients("MIDI support could not be initialized");
    EXPECT_EQ(pf::open_midi(*midi, "loupedeck", channel.first).error(), "MIDI support could not be initialized");
    // No attempt got as far as listening, so no source may have been logged as heard.
    EXPECT_TRUE(log.lines().empty());
}

// A connection refused after others were made closes those too.
class RefusingSecond final : public pf::MidiSystem {
public:
    explicit RefusingSecond(std::shared_ptr<FakeMidi> inner) : inner_(std::move(inner)) {}
    std::expected<std::unique_ptr<pf::MidiClient>, std::string> create_client(std::string_view name) override {
        // Client 1 is the probe, client 2 serves the first source and client 3 the second. Setting
        // the error just before client 3 is created lets the first connection succeed and the
        // second one fail.
        if (++created_ == 3) inner_->fail_connects("invalid port");
        return inner_->create_client(name);
    }

private:
    std::shared_ptr<FakeMidi> inner_;
    int created_ = 0;
};

TEST_F(OpenMidi, AFailedConnectionClosesTheOthers) {
    LogCapture log;
    midi->set_sources({"Loupedeck+ 20:0", "Loupedeck+ 24:0"});
    RefusingSecond system(midi);
    EXPECT_EQ(pf::open_midi(system, "loupedeck", channel.first).error(), "Loupedeck+ 24:0: invalid port");
    // `connections` includes closed ones: 1 here with 0 open shows that the first connection was
    // really made and then closed again, not skipped.
    EXPECT_EQ(midi->connections().size(), 1u);
    EXPECT_EQ(midi->open_connections(), 0u);
}

TEST_F(OpenMidi, FollowsASourceThatMovedSinceTheProbe) {
    LogCapture log;
    class Shifting final : public pf::MidiSystem {
    public:
        explicit Shifting(std::shared_ptr<FakeMidi> inner) : inner_(std::move(inner)) {}
        std::expected<std::unique_ptr<pf::MidiClient>, std::string> create_client(std::string_view name) override {
            // Changes the sources after the probe (client 1) and before the client that connects
            // (client 2). "Loupedeck+ 20:0" moves from index 0 to 1, so an index kept from the
            // probe would now open "Midi Through Port-0 14:0".
            if (++created_ == 2) inner_->set_sources({"Midi Through Port-0 14:0", "Loupedeck+ 20:0"});
            return inner_->create_client(name);
        }

    private:
        std::shared_ptr<FakeMidi> inner_;
        int created_ = 0;
    };
    midi->set_sources({"Loupedeck+ 20:0"});
    Shifting system(midi);
    auto open = pf::open_midi(system, "loupedeck", channel.first);
    ASSERT_TRUE(open) << open.error();
    // Passes when the source is looked up again in the new client's own listing, by name and not
    // by the old index.
    EXPECT_EQ(midi->connections(), (std::vector<std::pair<std::string, std::string>>{{"Loupedeck+ 20:0", "in"}}));
}

}  // namespace
