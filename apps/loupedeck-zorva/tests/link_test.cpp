// The control-channel client against a stand-in server on 127.0.0.1: request bytes and ids,
// replies matched by id, error replies logged, late replies dropped, losing and regaining the
// application, and writers on several threads.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "agent_fixtures.h"
#include "loupedeck_zorva/link.h"
#include "test_server.h"
#include "wait_until.h"

namespace {

using namespace agent_test;
using loupedeck_zorva::link::Clock;
using loupedeck_zorva::link::command_params;
using loupedeck_zorva::link::Json;
using loupedeck_zorva::link::Link;
using namespace std::chrono_literals;

// The tests below compare whole logs, so this text and the one after it must match the link's
// notices to the letter.
std::string connected_line(std::uint16_t port) { return "→ đã nối Kelvara Zorva ở 127.0.0.1:" + std::to_string(port); }
std::string unreachable_line(std::uint16_t port) {
    return "… chưa nối được Kelvara Zorva ở cổng " + std::to_string(port) + " (app phải đang mở)";
}

// Throws when the line isn't JSON or has no id, so a malformed request can't pass for a valid one.
std::uint64_t id_of(const std::string& line) { return Json::parse(line).at("id").get<std::uint64_t>(); }

// Answers each request with `reply`, "ID" in it standing for the request's id.
TestServer::Responder answer(std::string reply) {
    // The text is captured by value because the server goes on calling this after the function has
    // returned.
    return [reply](const std::string& line) -> std::optional<std::string> {
        // Each request works on its own copy, since the replacement below changes it in place.
        std::string out = reply;
        const auto id = std::to_string(id_of(line));
        // An id is written in digits only, so a replacement can't bring back "ID" and the loop
        // ends. The sign or text around it stays: for request 2, "-ID" becomes -2 and "ID.5"
        // becomes 2.5.
        for (std::size_t at; (at = out.find("ID")) != std::string::npos;) out.replace(at, 2, id);
        return out;
    };
}

// Everything the link's readers had to say has been said once this unsolicited error, sent
// after it, is in the log.
void wait_for_marker(TestServer& server, const LogCapture& log) {
    // The marker has no id, so it belongs to no request, and the link logs such an error at once.
    // Lines on one connection are read in order, so what was sent earlier on it has been dealt
    // with by then.
    server.send("{\"ok\":false,\"error\":\"marker\"}\n");
    // A failed assertion here leaves only this helper; the calling test is marked as failed but
    // goes on.
    ASSERT_TRUE(zorva_test::wait_until([&] { return log.has("✗ Zorva báo lỗi: \"marker\""); }));
}

// Pins the bytes on the wire. run wraps its command in engine.execute, while write sends the given
// method as it stands.
TEST(Link, WritesOneCompactLineWithSortedMembersAndIdsFromTwo) {
    TestServer server;
    server.listen();
    LogCapture log;
    Link link(server.port());
    // The members are given as delta, control and expected as control, delta: the JSON object
    // sorts its keys.
    ASSERT_TRUE(link.run("develop.adjust", Json{{"delta", 0.05}, {"control", "light.exposure"}}));
    ASSERT_TRUE(link.write("ui.inspect", Json::object()));
    // The server reads on its own time, so a successful write doesn't mean that the line has
    // arrived yet.
    ASSERT_TRUE(zorva_test::wait_until([&] { return server.lines().size() == 2; }));
    // The raw stream is compared instead of parsed lines, so a stray space or a missing line feed
    // would show.
    EXPECT_EQ(server.streams().at(0),
              "{\"id\":2,\"method\":\"engine.execute\",\"params\":{\"command\":\"develop.adjust\",\"params\":"
              "{\"control\":\"light.exposure\",\"delta\":0.05}}}\n"
              "{\"id\":3,\"method\":\"ui.inspect\",\"params\":{}}\n");
    EXPECT_EQ(log.lines(), std::vector<std::string>{connected_line(server.port())});
}

struct ParamsCase {
    const char* label;
    Json params;
    std::string expected;
};

class CommandParams : public testing::TestWithParam<ParamsCase> {};

// Anything but an object with members leaves "params" out altogether. Only the outermost value is
// judged: an empty object nested inside is kept.
TEST_P(CommandParams, KeepOnlyAnObjectWithMembers) {
    EXPECT_EQ(command_params("photo.rate", GetParam().params).dump(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CommandParams,
    testing::Values(ParamsCase{"empty_object", Json::object(), R"({"command":"photo.rate"})"},
                    ParamsCase{"null", Json(), R"({"command":"photo.rate"})"},
                    ParamsCase{"array", Json::array({1, 2}), R"({"command":"photo.rate"})"},
                    ParamsCase{"number", Json(5), R"({"command":"photo.rate"})"},
                    ParamsCase{"text", Json("rating"), R"({"command":"photo.rate"})"},
                    ParamsCase{"object", Json{{"toggle", true}, {"rating", 3}},
                               R"({"command":"photo.rate","params":{"rating":3,"toggle":true}})"},
                    ParamsCase{"nested_empty_kept", Json{{"a", Json::object()}},
                               R"({"command":"photo.rate","params":{"a":{}}})"}),
    [](const auto& info) { return std::string(info.param.label); });

// A stand-in clock for the link's notices.
struct FakeClock {
    // Shared and atomic, so the function handed to the link stays valid by itself and may be
    // called from another thread while a test moves the time.
    std::shared_ptr<std::atomic<Clock::rep>> ticks = std::make_shared<std::atomic<Clock::rep>>(0);
    std::function<Clock::time_point()> now() const {
        // Copies the shared pointer rather than this object, so later calls to set are still seen
        // through it.
        return [ticks = ticks] { return Clock::time_point(Clock::duration(ticks->load())); };
    }
    // The clock's own tick may be finer than a millisecond, hence the conversion before the count
    // is stored.
    void set(std::chrono::milliseconds at) { ticks->store(std::chrono::duration_cast<Clock::duration>(at).count()); }
};

TEST(Link, IdsGrowAcrossFailedWritesAndReconnections) {
    TestServer server;  // bound, not listening yet: connections are refused
    LogCapture log;
    FakeClock clock;
    // The time stays at 0 throughout, so the second refused attempt adds no second notice to the
    // log.
    Link link(server.port(), clock.now());
    // A refused attempt uses up its id as well: these two take 2 and 3, so the first line to
    // arrive carries 4.
    EXPECT_FALSE(link.run("library.next", {}));
    EXPECT_FALSE(link.run("library.next", {}));
    server.listen();
    EXPECT_TRUE(link.run("library.next", {}));
    // The line has to be in before the connection is closed, or it could be lost with it.
    ASSERT_TRUE(zorva_test::wait_until([&] { return server.lines().size() == 1; }));
    // As the application does with an idle connection when all its slots are taken.
    server.close_connections();
    // Until the link has noticed the close, a write could still be accepted by the local socket
    // and vanish, and no new connection would be made.
    ASSERT_TRUE(zorva_test::wait_until([&] { return !link.connected(); }));
    EXPECT_TRUE(link.run("library.next", {}));
    ASSERT_TRUE(zorva_test::wait_until([&] { return server.lines().size() == 2; }));
    const auto lines = server.lines();
    EXPECT_EQ(id_of(lines[0]), 4u);
    EXPECT_EQ(id_of(lines[1]), 5u);
    EXPECT_EQ(server.connections(), 2u);
    // One refusal notice for the two failed attempts, then one line for each connection made.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{unreachable_line(server.port()), connected_line(server.port()),
                                                     connected_line(server.port())}));
}

// The caller of execute sees nothing of the lost connection: the second call connects again by
// itself and returns its result as the first did.
TEST(Link, ARequestAfterTheApplicationClosedTheConnectionReconnects) {
    TestServer server;
    server.listen(answer("{\"id\":ID,\"ok\":true,\"result\":{\"rating\":4}}\n"));
    LogCapture log;
    Link link(server.port());
    EXPECT_EQ(link.execute("photo.inspect", {}), (Json{{"rating", 4}}));
    server.close_connections();
    ASSERT_TRUE(zorva_test::wait_until([&] { return !link.connected(); }));
    EXPECT_EQ(link.execute("photo.inspect", {}), (Json{{"rating", 4}}));
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{connected_line(server.port()), connected_line(server.port())}));
}

// Not running: one notice, then again only once more than 10 s have passed since the last.
TEST(Link, TellsOfTheUnreachableApplicationOncePerTenSeconds) {
    TestServer server;
    LogCapture log;
    FakeClock clock;
    Link link(server.port(), clock.now());
    // The limit is exclusive and counts from the last notice given, not from the last attempt.
    // 10000 ms after the first is still silent and 10001 speaks; from there 20001 is exactly 10000
    // ms later and silent, and 20002 speaks again.
    const std::vector<std::pair<std::chrono::milliseconds, bool>> attempts = {
        {0ms, true},      {3000ms, false},  {10000ms, false}, {10001ms, true},
        {15000ms, false}, {20001ms, false}, {20002ms, true},  {20003ms, false},
    };
    std::size_t said = 0;
    for (const auto& [at, notice] : attempts) {
        clock.set(at);
        EXPECT_FALSE(link.run("library.next", {}));
        if (notice) ++said;
        // The whole log is compared after each attempt, so a notice that comes too early is caught
        // at the attempt that caused it.
        EXPECT_EQ(log.lines(), std::vector<std::string>(said, unreachable_line(server.port()))) << "at " << at.count() << " ms";
    }
}

// A result of "null" and no result at all are different outcomes: a reply whose result is null
// returns a JSON null, while one without the member returns nothing.
struct ReplyCase {
    const char* label;
    std::string reply;                  // "ID": the request's id
    std::optional<std::string> result;  // the result returned, as JSON text
    std::optional<std::string> logged;  // the log line it leaves
};

class Replies : public testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AreMatchedByIdAlone) {
    TestServer server;
    server.listen(answer(GetParam().reply));
    LogCapture log;
    Link link(server.port());
    // Rows whose reply doesn't match the id wait out the full 300 ms, so the time is kept short.
    const auto got = link.request("engine.execute", command_params("develop.get", {}), 300ms);
    if (GetParam().result) {
        ASSERT_TRUE(got);
        EXPECT_EQ(got->dump(), *GetParam().result);
    } else {
        // The text after the check is evaluated only when the check fails, which is when there is
        // a value to print.
        EXPECT_FALSE(got) << got->dump();
    }
    // Waiting for the marker first makes the comparison below final: any further line from this
    // reply would already be in the log.
    wait_for_marker(server, log);
    std::vector<std::string> expected{connected_line(server.port())};
    if (GetParam().logged) expected.push_back(*GetParam().logged);
    expected.push_back("✗ Zorva báo lỗi: \"marker\"");
    EXPECT_EQ(log.lines(), expected);
}

// Two rules are at work. A result counts only for a whole positive id equal to the request's, so
// -2, 2.5 and "2" end in a time-out. An error is logged whether its id matches or not, but only if
// "ok" is the boolean false: the text "false" beside a result still gives the result. Lines that
// are no JSON object are skipped and reading goes on with the next, and a carriage return before
// the line feed does no harm.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Replies,
    testing::Values(
        ReplyCase{"result", "{\"id\":ID,\"ok\":true,\"result\":{\"x\":1}}\n", R"({"x":1})", std::nullopt},
        ReplyCase{"result_without_ok", "{\"id\":ID,\"result\":7}\n", "7", std::nullopt},
        ReplyCase{"null_result", "{\"id\":ID,\"ok\":true,\"result\":null}\n", "null", std::nullopt},
        ReplyCase{"no_result", "{\"id\":ID,\"ok\":true}\n", std::nullopt, std::nullopt},
        ReplyCase{"ok_not_boolean", "{\"id\":ID,\"ok\":\"false\",\"result\":1}\n", "1", std::nullopt},
        ReplyCase{"error_text", "{\"id\":ID,\"ok\":false,\"error\":\"không có lệnh \\\"x\\\"\"}\n", std::nullopt,
                  "✗ Zorva báo lỗi: \"không có lệnh \\\"x\\\"\""},
        ReplyCase{"error_missing", "{\"id\":ID,\"ok\":false}\n", std::nullopt, "✗ Zorva báo lỗi: null"},
        ReplyCase{"error_object", "{\"id\":ID,\"ok\":false,\"error\":{\"b\":1,\"a\":[2.5]}}\n", std::nullopt,
                  "✗ Zorva báo lỗi: {\"a\":[2.5],\"b\":1}"},
        ReplyCase{"negative_id", "{\"id\":-ID,\"ok\":true,\"result\":1}\n", std::nullopt, std::nullopt},
        ReplyCase{"negative_id_error", "{\"id\":-ID,\"ok\":false,\"error\":\"e\"}\n", std::nullopt,
                  "✗ Zorva báo lỗi: \"e\""},
        ReplyCase{"fractional_id", "{\"id\":ID.5,\"ok\":true,\"result\":1}\n", std::nullopt, std::nullopt},
        ReplyCase{"text_id", "{\"id\":\"ID\",\"ok\":true,\"result\":1}\n", std::nullopt, std::nullopt},
        ReplyCase{"text_id_error", "{\"id\":\"ID\",\"ok\":false,\"error\":\"t\"}\n", std::nullopt,
                  "✗ Zorva báo lỗi: \"t\""},
        ReplyCase{"other_id_first", "{\"id\":99999,\"ok\":true,\"result\":0}\n{\"id\":ID,\"result\":2}\n", "2",
                  std::nullopt},
        ReplyCase{"not_json_first", "not json\n[1,\n{\"id\":ID,\"result\":3}\n", "3", std::nullopt},
        ReplyCase{"array_line_skipped", "[{\"id\":ID,\"result\":4}]\n{\"id\":ID,\"result\":5}\n", "5", std::nullopt},
        ReplyCase{"crlf_line", "{\"id\":ID,\"result\":6}\r\n", "6", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Link, ALongReplyIsReadWhole) {
    // Long enough to arrive in many pieces, so the link has to gather them until the line feed.
    const std::string text(300000, 'z');
    TestServer server;
    server.listen(answer("{\"id\":ID,\"ok\":true,\"result\":\"" + text + "\"}\n"));
    LogCapture log;
    Link link(server.port());
    const auto got = link.execute("develop.get", {});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Json(text));
}

TEST(Link, ALastReplyWithoutALineFeedStillCounts) {
    TestServer server;
    // The server ends the connection after answering, so the end of the stream is all that marks
    // the end of this reply. What is left in the buffer must be handled before the request is
    // given up.
    server.end_after_answers();
    server.listen(answer("{\"id\":ID,\"ok\":true,\"result\":\"cuối\"}"));
    LogCapture log;
    Link link(server.port());
    EXPECT_EQ(link.execute("develop.get", {}), Json("cuối"));
}

// Requests that don't wait still have their errors logged; their successes are dropped.
TEST(Link, RepliesToRunAreLoggedOnlyWhenTheyAreErrors) {
    TestServer server;
    server.listen([](const std::string& line) -> std::optional<std::string> {
        const auto request = Json::parse(line);
        // Only this command is refused; the other gets a null result, which must leave no trace in
        // the log.
        const bool fail = request["params"]["command"] == "photo.fail";
        return "{\"id\":" + std::to_string(request["id"].get<std::uint64_t>()) +
               (fail ? ",\"ok\":false,\"error\":\"no photo\"}\n" : ",\"ok\":true,\"result\":null}\n");
    });
    LogCapture log;
    Link link(server.port());
    EXPECT_TRUE(link.run("photo.rate", Json{{"rating", 2}}));
    // True although the application refuses the command: run reports that the line was written,
    // not how it was received.
    EXPECT_TRUE(link.run("photo.fail", {}));
    ASSERT_TRUE(zorva_test::wait_until([&] { return log.has("✗ Zorva báo lỗi: \"no photo\""); }));
    wait_for_marker(server, log);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{connected_line(server.port()), "✗ Zorva báo lỗi: \"no photo\"",
                                                     "✗ Zorva báo lỗi: \"marker\""}));
}

TEST(Link, AReplyAfterItsRequestGaveUpIsDroppedSilently) {
    TestServer server;
    server.listen();
    LogCapture log;
    Link link(server.port());
    // The server has no answer to give, so this always runs into its 50 ms. It is the first
    // request of the link and has id 2.
    EXPECT_FALSE(link.request("develop.get", Json::object(), 50ms));
    // Both kinds of late reply are sent. The error is the telling one: with an id the link didn't
    // know it would be logged, so silence shows that the link still remembers 2 as timed out.
    server.send("{\"id\":2,\"ok\":false,\"error\":\"too late\"}\n{\"id\":2,\"ok\":true,\"result\":1}\n");
    wait_for_marker(server, log);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{connected_line(server.port()), "✗ Zorva báo lỗi: \"marker\""}));
}

// An application that never answers leaves no entry behind; the late replies of the most
// recent timed-out requests are still recognised, older ones count as unsolicited.
TEST(Link, RequestsThatTimeOutLeaveOnlyARecentWindowOfIds) {
    TestServer server;
    server.listen();
    LogCapture log;
    Link link(server.port());
    // Six more than the link remembers, so the ids of the six oldest requests, 2 to 7, have
    // dropped out of its memory when the late replies come.
    constexpr std::uint64_t TIMED_OUT = loupedeck_zorva::link::REMEMBERED_TIMEOUTS + 6;
    for (std::uint64_t i = 0; i < TIMED_OUT; ++i) EXPECT_FALSE(link.request("develop.get", Json::object(), 1ms));
    std::string late;
    for (std::uint64_t id = 2; id < 2 + TIMED_OUT; ++id)
        late += "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"late " + std::to_string(id) + "\"}\n";
    // Sent only after all the requests have given up, so none of these replies can meet a waiting
    // one.
    server.send(late);
    wait_for_marker(server, log);
    std::vector<std::string> expected{connected_line(server.port())};
    // Ids 2 to 7 are no longer known and are logged like any unsolicited error. From 8 on the link
    // recognises them and stays silent.
    for (std::uint64_t id = 2; id < 8; ++id) expected.push_back("✗ Zorva báo lỗi: \"late " + std::to_string(id) + "\"");
    expected.push_back("✗ Zorva báo lỗi: \"marker\"");
    EXPECT_EQ(log.lines(), expected);
}

// A write that fails half-way (the application reset the connection while the link's line
// was still going out) ends its request at once, not at its time-out; the next request
// connects anew and takes the next id.
TEST(Link, AFailedWriteEndsItsRequestAtOnce) {
    TestServer server;
    // The server accepts but doesn't read, so the buffers fill up and the write blocks in the
    // middle of its line.
    server.stall();
    server.listen();
    LogCapture log;
    Link link(server.port());
    // 64 << 20 is 67108864 characters, all in a single line.
    const Json huge{{"text", std::string(64 << 20, 'x')}};  // more than both sockets' buffers hold
    // With ten minutes to wait, an end within the 30 s below can only come from the failed write,
    // not from the time-out.
    auto result = std::async(std::launch::async, [&] { return link.request("keywords.set", huge, std::chrono::minutes(10)); });
    ASSERT_TRUE(zorva_test::wait_until([&] { return server.connections() == 1; }));
    // Makes sure that the reset below hits a line which is still going out; had the write finished
    // already, this would be a test of something else.
    EXPECT_EQ(result.wait_for(300ms), std::future_status::timeout) << "the write should still be going out";
    server.abort_connections();
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "the request waits for its time-out";
    EXPECT_FALSE(result.get());
    EXPECT_FALSE(link.connected());
    EXPECT_TRUE(link.run("library.next", {}));
    // The huge line broke off before its line feed and isn't counted, so the short command is the
    // first full line.
    ASSERT_TRUE(zorva_test::wait_until([&] { return server.lines().size() == 1; }));
    // The failed request had id 2 and keeps it.
    EXPECT_EQ(id_of(server.lines()[0]), 3u);
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{connected_line(server.port()), connected_line(server.port())}));
}

// Lines far longer than one socket write, from two threads at once.
TEST(Link, TwoWritersNeverInterleaveTheirLines) {
    TestServer server;
    // A slow reader keeps the socket buffers full, so single lines go out in several writes and
    // the two threads get the chance to collide.
    server.read_slowly();
    server.listen();
    LogCapture log;
    Link link(server.port());
    constexpr int PER_THREAD = 30;
    auto writer = [&](char letter) {
        const Json params{{"text", std::string(200000, letter)}};
        for (int i = 0; i < PER_THREAD; ++i) EXPECT_TRUE(link.run("keywords.set", params));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    // Both writers have finished by now, but the server is still reading what they left in the
    // buffers.
    ASSERT_TRUE(zorva_test::wait_until([&] { return server.lines().size() == 2 * PER_THREAD; }));
    std::uint64_t next = 2;
    for (const auto& line : server.lines()) {
        // Parses without exceptions, so a mixed line becomes a discarded value and a readable
        // failure instead of ending the test with a throw.
        const auto request = Json::parse(line, nullptr, false);
        ASSERT_FALSE(request.is_discarded()) << "a mixed line";
        // The ids run from 2 to 61 in the order of arrival, whichever thread wrote the line.
        // Taking an id and writing its line must therefore happen as one step; a lock around the
        // write alone could let 3 overtake 2.
        EXPECT_EQ(request["id"], next++);
        const auto text = request["params"]["params"]["text"].get<std::string>();
        EXPECT_EQ(text.size(), 200000u);
        // Checks that the text is one letter repeated, because two lines mixed inside the string
        // would still be valid JSON.
        EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos);
    }
}

// A port whose queue of waiting connections is full never answers the handshake: the
// request gives up after its one connection attempt instead of waiting on the system's
// retries (minutes).
TEST(Link, AnUnansweredConnectionAttemptIsGivenUp) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at 0, so the system picks a free one, and it is read back once the socket
    // is bound.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    // Nothing here ever accepts, so with the smallest backlog a few connections are enough to fill
    // the queue.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, as the attempts that find the queue full would otherwise hang the test
        // itself.
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(100ms);  // the fillers' handshakes settle into the full queue

    LogCapture log;
    const std::uint16_t port = ntohs(address.sin_port);
    Link link(port);
    // Runs on its own thread so that the wait below can report a hang after 10 s.
    auto result = std::async(std::launch::async, [&] { return link.request("ui.inspect", Json::object(), 100ms); });
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "hung";
    EXPECT_FALSE(result.get());
    // An attempt without an answer gets the same notice as a refused one.
    EXPECT_EQ(log.lines(), std::vector<std::string>{unreachable_line(port)});
    // The fillers must stay open until the request has ended, since they are what keeps the queue
    // full.
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

}  // namespace
