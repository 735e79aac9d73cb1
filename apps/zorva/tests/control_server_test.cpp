/*
 * Exercises the control server in layers: parsing one line, serving one connection over a socket
 * pair, the table of open connections, the hand-over of a request to the UI thread, and accepting
 * real loopback connections. The socket tests mostly use an echo handler that can record the
 * methods it saw, so they check both the bytes written and which requests got through. Time in the
 * table and hand-over tests is simulated, either passed in or moved by the wait callback. Where
 * real threads take part, sockets are shut down before threads are joined, since a blocked receive
 * ends only when its stream does.
 */
#include "zorva/app/control_server.h"
#include "zorva/base/sanitizer_build.h"
#include "zorva/json/value_dump.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "control_sockets.h"

namespace zorva::control_server {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace control = ui::control;
using namespace testing_sockets;

// ---- one line ----

struct LineCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the list and hold
    // only letters, digits and underscores.
    std::string name;
    std::string bytes;
    // Compared as a prefix, so a case may stop where the JSON parser's own wording begins, as `bad
    // JSON (` does.
    std::string error;  // empty: not rejected
};

// nested(2) gives `[[]]`. The brackets always balance, so a parser can object only to the depth.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class ReadLineRejects : public testing::TestWithParam<LineCase> {};

TEST_P(ReadLineRejects, WithItsErrorLine) {
    const Line line = read_line(GetParam().bytes);
    ASSERT_TRUE(std::holds_alternative<Rejected>(line));
    // Only the two ends of the message are pinned. What the parser says between them may change
    // without breaking the test.
    EXPECT_THAT(std::get<Rejected>(line).error, testing::StartsWith(GetParam().error));
    EXPECT_THAT(std::get<Rejected>(line).error, testing::EndsWith("closing the connection"));
}

// A depth of 100000 makes 200000 bytes, far below the size limit, so those cases do reach the
// parser. The over-long case is all spaces, which would count as blank if it were shorter: the
// length has to be checked first. The bytes ed a0 80 would encode the surrogate U+D800, which
// UTF-8 forbids just as it does a stray ff.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLineRejects,
    testing::Values(
        LineCase{"MethodNotAString", R"({"method": 5})", "not a control request (missing string `method`)"},
        LineCase{"NoMethod", R"({"id": 1})", "not a control request (missing string `method`)"},
        LineCase{"AnArray", R"([{"method":"app.quit"}])", "not a control request (expected a JSON object)"},
        LineCase{"AString", R"("engine.commands")", "not a control request (expected a JSON object)"},
        LineCase{"NotJson", "hello", "bad JSON ("},
        LineCase{"TwoValues", R"({"method":"a"} {"method":"b"})", "bad JSON ("},
        LineCase{"DeeplyNested", nested(100000), "bad JSON ("},
        LineCase{"DeeplyNestedParams", R"({"method":"a","params":)" + nested(100000) + "}", "bad JSON ("},
        LineCase{"InvalidUtf8", "{\"method\":\"\xff\"}", "not a control request (invalid UTF-8)"},
        LineCase{"LoneSurrogateBytes", "{\"method\":\"\xed\xa0\x80\"}", "not a control request (invalid UTF-8)"},
        LineCase{"LongerThanFourMiB", std::string(4194305, ' '), "request line longer than 4194304 bytes"}),
    [](const auto& info) { return info.param.name; });

TEST(ReadLine, BlankLinesAreSkipped) {
    // A lone `\r` is what remains of an empty line from a client that ends its lines with `\r\n`.
    for (std::string blank : {"", " ", "\t  \r", "\r"}) EXPECT_TRUE(std::holds_alternative<Blank>(read_line(blank)));
}

TEST(ReadLine, IdAndParamsAreCopiedAsGiven) {
    // The blanks around the object, the unknown member `extra` and the final `\r` must all be
    // tolerated. The `\r` has its own ordinary literal because a raw one would keep it as a
    // backslash and a letter.
    auto request = std::get<Request>(read_line(R"( {"id":[1,2],"method":"ui.inspect","extra":true} )"
                                               "\r"));
    // An id may be any JSON value, here an array, and is kept as it is for the reply.
    EXPECT_EQ(request.id, zorva::json::parse_text("[1,2]"));
    EXPECT_EQ(request.method, "ui.inspect");
    EXPECT_EQ(request.params, json::object());  // absent: an empty object
    auto without_id = std::get<Request>(read_line(R"({"method":"a","params":null})"));
    // A missing id reads as null and is no reason to reject the line; the reply then carries
    // `"id":null`.
    EXPECT_TRUE(without_id.id.is_null());
    EXPECT_TRUE(without_id.params.is_null());  // present: passed on unchanged
    auto numbers = std::get<Request>(read_line(R"({"method":"a","params":[3]})"));
    EXPECT_EQ(numbers.params, zorva::json::parse_text("[3]"));
}

TEST(ReadLine, ALineOfExactlyFourMiBIsRead) {
    std::string line = R"({"method":"a","params":")";
    // The 2 is room for the closing quote and brace. The opening text has 24 bytes, so 4194304 -
    // 24 - 2 = 4194278 letters fill the line exactly.
    line += std::string(4194304 - line.size() - 2, 'x') + "\"}";
    ASSERT_EQ(line.size(), 4194304u);
    EXPECT_TRUE(std::holds_alternative<Request>(read_line(line)));
}

TEST(ReadLine, ErrorLinesHaveNoId) {
    // The keys stand in sorted order, as nlohmann::json's default objects keep them, so whole
    // reply lines can be compared as text here and below.
    EXPECT_EQ(error_line("too many control connections"), R"({"error":"too many control connections","ok":false})");
}

// ---- one connection ----

struct Pair {
    // The pair owns both descriptors, and -1 marks an end that was never opened. A Pair must be
    // built in place and not copied, since each copy would close the same two numbers.
    int server = -1, client = -1;
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        server = fds[0];
        client = fds[1];
    }
    ~Pair() {
        if (server >= 0) ::close(server);
        if (client >= 0) ::close(client);
    }
    void send(std::string_view bytes) const {
        while (!bytes.empty()) {
            // send may accept only part of the bytes, so the loop cuts off what went out and
            // offers the rest. MSG_NOSIGNAL makes a write to a closed peer return an error instead
            // of raising SIGPIPE, which would end the whole test program.
            const auto n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;  // the server closed
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Everything the server wrote until it closed.
    std::string read_all() const {
        std::string out;
        char buf[4096];
        // recv gives 0 at the end of the stream and -1 on an error, and either ends the loop.
        // Until then this blocks, so the server's end has to be closed or shut down first.
        for (ssize_t n; (n = ::recv(client, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
};

// Serves `input` (the client then closes its sending side) and gives all the server wrote.
std::string served(const std::string& input, std::vector<std::string>* seen = nullptr) {
    Pair pair;
    // Nothing is added to the table, so serve() below runs with a number that has no entry in it.
    SlotMap slots{ServerLimits{}};
    // Writing, reading and serving each need a thread of their own. A request or reply of several
    // megabytes overfills the socket buffers, and one thread doing two of these jobs could then
    // wait on itself forever. Shutting down the sending side marks the end of the input, which
    // also completes a last line without a newline.
    std::thread writer([&] {
        pair.send(input);
        ::shutdown(pair.client, SHUT_WR);
    });
    std::string out;
    std::thread reader([&] { out = pair.read_all(); });
    // Returns when the input ends or a line makes the server give up. The shutdown that follows is
    // needed because `pair` still holds the socket open: it gives the reader its end of stream and
    // frees a writer still blocked in send, so both joins can finish.
    serve(pair.server, echo_handler(seen), slots, 1);
    ::shutdown(pair.server, SHUT_RDWR);
    writer.join();
    reader.join();
    return out;
}

TEST(Serve, PipelinedRequestsAreAnsweredInOrderWithTheirIds) {
    // Four lines give three replies. They mix both line endings, a blank line that is passed over,
    // ids that are a string, missing and an object, and a last line ended only by the client
    // closing its sending side.
    const std::string out = served("{\"id\":\"a\",\"method\":\"first\"}\n{\"method\":\"second\",\"params\":[1]}\r\n"
                                   "   \n{\"id\":{\"k\":1},\"method\":\"third\"}");
    EXPECT_EQ(out,
              "{\"id\":\"a\",\"ok\":true,\"result\":{\"method\":\"first\",\"params\":{}}}\n"
              "{\"id\":null,\"ok\":true,\"result\":{\"method\":\"second\",\"params\":[1]}}\n"
              "{\"id\":{\"k\":1},\"ok\":true,\"result\":{\"method\":\"third\",\"params\":{}}}\n");
}

TEST(Serve, TheFirstLineThatIsNotARequestClosesTheConnection) {
    std::vector<std::string> seen;
    const std::string out = served("{\"method\":\"first\"}\n{\"method\": 5}\n{\"method\":\"never\"}\n", &seen);
    // `never` was already in the input behind the bad line, so its absence shows that serving
    // stops there instead of going on to what is buffered.
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
    EXPECT_THAT(out, testing::EndsWith(
                         "{\"error\":\"not a control request (missing string `method`); closing the connection\","
                         "\"ok\":false}\n"));
}

TEST(Serve, LineSizesAtTheLimit) {
    std::string exact = R"({"method":"big","params":")";
    // The newline is added after the padding and doesn't count: a line of 4194304 bytes plus `\n`
    // is still served.
    exact += std::string(4194304 - exact.size() - 2, 'x') + "\"}";
    std::vector<std::string> seen;
    EXPECT_THAT(served(exact + "\n", &seen), testing::StartsWith("{\"id\":null,\"ok\":true"));
    EXPECT_EQ(seen, std::vector<std::string>{"big"});
    seen.clear();
    // One byte more is refused. The line isn't JSON either, but the size error is the one given,
    // and comparing the whole output shows that nothing else was answered.
    const std::string out = served(std::string(4194305, 'x') + "\n{\"method\":\"never\"}\n", &seen);
    EXPECT_EQ(out, error_line("request line longer than 4194304 bytes; closing the connection") + "\n");
    EXPECT_TRUE(seen.empty());
}

TEST(Serve, AnAppNoLongerThereClosesWithoutAReply) {
    std::vector<std::string> seen;
    // The echo handler returns nullopt for `gone`. The server then writes nothing at all, not even
    // an error line, and doesn't go on to `after`.
    EXPECT_EQ(served("{\"method\":\"gone\"}\n{\"method\":\"after\"}\n", &seen), "");
    EXPECT_EQ(seen, std::vector<std::string>{"gone"});
}

TEST(Serve, AReadTimeOutClosesSilently) {
    Pair pair;
    SlotMap slots{ServerLimits{}};
    // The fields are seconds and microseconds, so this is one millisecond. The client sends
    // nothing and stays open, which leaves the receive time-out as the only thing that can end
    // serve().
    timeval tv{0, 1000};  // stands for the 1800 s without input
    ::setsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    serve(pair.server, echo_handler(), slots, 1);
    ::shutdown(pair.server, SHUT_RDWR);
    EXPECT_EQ(pair.read_all(), "");
}

// ---- the registered connections ----

TEST(SlotMap, TheSeventeenthIsRefusedUnlessOneIsIdleLongEnough) {
    // All times are made up and passed in, so the idle rule of 30 s is tested without sleeping.
    const auto t0 = Clock::time_point{} + 1h;
    SlotMap slots{ServerLimits{}};
    std::vector<Pair> pairs(17);
    // Numbers start at 1, so pairs[i] becomes connection i + 1, last active at t0 + i seconds. dup
    // gives the table a descriptor of its own, so the Pair can still close its original, while a
    // shutdown through either reaches the one socket behind both. At t0 + 29 s even connection 1
    // has been idle only 29 s, too short to give way.
    for (unsigned i = 0; i < 16; ++i) ASSERT_EQ(slots.add(::dup(pairs[i].server), t0 + i * 1s), i + 1);
    // All active within the last 30 s.
    EXPECT_EQ(slots.add(::dup(pairs[16].server), t0 + 29s), std::nullopt);
    // A busy one is never evicted.
    slots.busy(1, true, t0 + 29s);
    // At t0 + 32 s, 2 has been idle 31 s and 3 has been 30 s: the longest idle goes.
    const auto number = slots.add(::dup(pairs[16].server), t0 + 32s);
    // The newcomer gets the next number and takes the evicted one's place, so the table holds
    // sixteen before and after.
    EXPECT_EQ(number, 17u);
    EXPECT_EQ(slots.size(), 16u);
    // The evicted connection's socket was shut down: its client sees the end.
    char byte;
    // pairs[1] is connection 2. A result of 0 is the end of its stream, while -1 for connections 3
    // and 1 means that nothing has arrived and they are still open. MSG_DONTWAIT keeps the open
    // ones from blocking the test.
    EXPECT_EQ(::recv(pairs[1].client, &byte, 1, MSG_DONTWAIT), 0);
    EXPECT_EQ(::recv(pairs[2].client, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(::recv(pairs[0].client, &byte, 1, MSG_DONTWAIT), -1);
    // Refused connections take no number.
    slots.remove(17);
    // A number isn't used again: 17 has just been removed, yet the next connection gets 18.
    EXPECT_EQ(slots.add(::dup(pairs[16].server), t0 + 33s), 18u);
}

// ---- the hand-over to the UI thread ----

// A clock that moves half a second per wait; `ui` plays the UI thread at each wait.
struct FakeUi {
    Clock::time_point now = Clock::time_point{} + 1h;
    // The handler reads this through its toolkit to see whether frames are being drawn. It goes up
    // by one per fruitless wait, and only while `frames` is set.
    std::uint64_t passes = 0;
    bool frames = false;  // whether the window draws
    // By default the UI thread does nothing, like one that is stuck and never looks at its queue.
    std::function<void(FakeUi&)> ui = [](FakeUi&) {};
    control::QueueReceiver receiver;
    // Keeps taken requests alive. Destroying one would destroy its reply end too, and the handler
    // would see a dropped request instead of a slow one.
    std::vector<control::ControlRequest> taken;
    int repaint_requests = 0;
    // The sum of the limits of all fruitless waits, which the tests compare with the handler's
    // time limits.
    Clock::duration waited{};

    // Builds a real handler on a simulated clock, wait and toolkit. The callbacks capture `this`,
    // so the FakeUi must stay in place and outlive the handler.
    Handler handler(control::QueueSender sender) {
        Toolkit toolkit{[this] { ++repaint_requests; }, [this] { return passes; }};
        Waiting waiting{[this] { return now; },
                        [this](control::ReplyReceiver& r, std::chrono::milliseconds limit) {
                            // The UI has its turn before the reply is looked for, so an answer
                            // sent in this turn is found in the same wait and costs no simulated
                            // time.
                            ui(*this);
                            // A wait of zero only polls the real channel. The limit the handler
                            // asked for is added to the clock below instead of being slept
                            // through.
                            auto result = r.wait_for(0ms);
                            if (!std::holds_alternative<control::StillWaiting>(result)) return result;
                            // At half a second per wait, ten fruitless waits use up the five
                            // seconds without a frame.
                            now += limit;
                            waited += limit;
                            if (frames) ++passes;
                            return result;
                        }};
        return make_handler(std::move(sender), toolkit, waiting);
    }
    // Claims the waiting requests without answering them. Claiming one that the handler has
    // already given up on fails, and that one is not kept.
    void take() {
        for (auto& request : receiver.take_all())
            if (request.take()) taken.push_back(std::move(request));
    }
};

// Runs one request from start to end on the calling thread. The receiver goes to the fake before
// the call because `ui` reads it while the handler waits. A missing reply becomes the string `no
// reply`, which matches none of the expected objects.
json run(FakeUi& fake, std::string method = "m") {
    auto [sender, receiver] = control::make_queue();
    fake.receiver = std::move(receiver);
    auto handler = fake.handler(std::move(sender));
    auto reply = (*handler)(std::move(method), json::object());
    return reply ? *reply : json("no reply");
}

TEST(Handler, TheUiThreadsReplyIsReturned) {
    FakeUi fake;
    fake.ui = [](FakeUi& ui) {
        for (auto& request : ui.receiver.take_all())
            if (request.take()) request.reply.send(control::ok(request.method));
    };
    EXPECT_EQ(run(fake, "engine.commands"), zorva::json::parse_text(R"({"ok":true,"result":"engine.commands"})"));
    // The handler has to ask for a repaint, since an idle window otherwise has no cause to draw
    // and come round to its queue.
    EXPECT_GE(fake.repaint_requests, 1);
}

TEST(Handler, NoFrameForFiveSecondsAbandonsTheRequestUnrun) {
    FakeUi fake;
    // Nothing takes the request and `passes` stays at 0, so this runs into the limit for frames.
    const json reply = run(fake);
    // A sanitizer build waits longer, and says so.
    const auto limit = zorva::base::sanitizer_scaled(std::chrono::seconds(5));
    EXPECT_THAT(reply["error"].get<std::string>(),
                testing::StartsWith("the app drew no frame for " + std::to_string(limit.count()) + " s"));
    // Exact equality is possible because only simulated time is counted.
    EXPECT_EQ(fake.waited, limit);
    // The UI thread, drawing again, drops it.
    auto left = fake.receiver.take_all();
    // The abandoned request still lies in the queue. That it can no longer be claimed is what
    // keeps the UI from carrying out something its caller was told had failed.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].take());
}

TEST(Handler, FramesWithoutTakingItRunIntoTheMinute) {
    FakeUi fake;
    // With a new frame at every wait the limit for frames never applies, so only the overall limit
    // can end the wait.
    fake.frames = true;
    EXPECT_EQ(run(fake), zorva::json::parse_text(R"({"ok":false,"error":"timeout"})"));
    EXPECT_EQ(fake.waited, zorva::base::sanitizer_scaled(std::chrono::seconds(60)));
}

TEST(Handler, ATakenRequestIsCutOffOnlyAfterAMinute) {
    FakeUi fake;
    // `passes` stays at 0 here as well, yet the short limit doesn't cut in: it covers only
    // requests that nobody has taken.
    fake.ui = [](FakeUi& ui) { ui.take(); };  // taken, never answered, no frame drawn
    EXPECT_EQ(run(fake), zorva::json::parse_text(R"({"ok":false,"error":"timeout"})"));
    EXPECT_EQ(fake.waited, zorva::base::sanitizer_scaled(std::chrono::seconds(60)));
    // `ui` ran at every wait of the minute, but only its first turn found anything.
    ASSERT_EQ(fake.taken.size(), 1u);
    // A late reply goes nowhere.
    EXPECT_TRUE(fake.taken[0].reply.send(control::ok(1)));
}

TEST(Handler, ARequestDroppedUnansweredSaysSo) {
    FakeUi fake;
    // Discarding the list destroys the request together with its reply end. The handler must tell
    // that from an answer that is merely late, and not wait for the time-out.
    fake.ui = [](FakeUi& ui) { (void)ui.receiver.take_all(); };
    EXPECT_EQ(run(fake), zorva::json::parse_text(R"({"ok":false,"error":"the app dropped the request"})"));
}

TEST(Handler, NoReplyOnceTheAppIsGone) {
    // Moving the receiver into a variable of the inner block destroys it at the closing brace, so
    // the sender is left with nobody at the other end.
    auto [sender, receiver] = control::make_queue();
    { auto gone = std::move(receiver); }
    FakeUi fake;
    auto handler = fake.handler(std::move(sender));
    // The result is nullopt and not an error object. serve() closes without a word on it, as the
    // `gone` test above shows.
    EXPECT_EQ((*handler)("m", json::object()), std::nullopt);
}

// ---- accepting ----

TEST(Accept, TheRealLookupFindsOurOwnUser) {
    Listener listener;
    const int client = listener.connect();
    // connect() has returned, so the connection already waits in the backlog and accept doesn't
    // block.
    const int server = ::accept(listener.fd, nullptr, nullptr);
    // Each lookup is checked on its own, because the answer of peer_uid alone wouldn't show which
    // of them gave it.
    EXPECT_EQ(peer_uid_sock_diag(server), ::getuid());
    EXPECT_EQ(peer_uid_proc(server), ::getuid());
    EXPECT_EQ(peer_uid(server), ::getuid());
    // The lookups name the peer's socket, not ours: asked from the client's side they find the
    // server's socket, which is ours too, at the other address pair.
    EXPECT_EQ(peer_uid(client), ::getuid());
    ::close(server);
    ::close(client);
}

TEST(Accept, AnotherUsersOrAnUnknownPeerIsRefused) {
    // One owner has a different uid and the other couldn't be found. A failed lookup has to refuse
    // the connection just as a wrong owner does.
    for (std::optional<uid_t> owner : {std::optional<uid_t>(::getuid() + 1), std::optional<uid_t>()}) {
        Listener listener;
        auto slots = std::make_shared<SlotMap>(ServerLimits{});
        const int client = listener.connect();
        std::vector<std::string> seen;
        RefusalLog refusals;
        // The lookup is a parameter, so another user's connection can be played without a second
        // account.
        accept_one(listener.fd, echo_handler(&seen), slots, ServerLimits{}, [owner](int) { return owner; }, refusals);
        const std::string line = "{\"method\":\"engine.commands\"}\n";
        (void)::send(client, line.data(), line.size(), MSG_NOSIGNAL);
        EXPECT_EQ(read_until_closed(client), "{\"error\":\"not allowed\",\"ok\":false}\n");
        EXPECT_EQ(slots->size(), 0u);
        EXPECT_TRUE(seen.empty());
        ::close(client);
    }
}

TEST(Accept, OurOwnConnectionIsServedAndTheSeventeenthRefused) {
    Listener listener;
    ServerLimits limits;
    limits.max_connections = 1;  // stands for 16 busy connections
    auto slots = std::make_shared<SlotMap>(limits);
    RefusalLog refusals;
    const int first = listener.connect();
    // The connection is served on a detached thread, so accept_one returns and this thread can go
    // on as the client.
    accept_one(listener.fd, echo_handler(), slots, limits, &peer_uid, refusals);
    const std::string line = "{\"id\":1,\"method\":\"engine.commands\"}\n";
    (void)::send(first, line.data(), line.size(), MSG_NOSIGNAL);
    char buf[256];
    const auto n = ::recv(first, buf, sizeof buf, 0);
    // A failed recv gives -1, which as a size would be enormous. Raised to 0 it makes an empty
    // string, and the comparison fails in the ordinary way.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              "{\"id\":1,\"ok\":true,\"result\":{\"method\":\"engine.commands\",\"params\":{}}}\n");
    // The first connection is still open and was active a moment ago, so it can't be evicted to
    // make room.
    const int second = listener.connect();
    accept_one(listener.fd, echo_handler(), slots, limits, &peer_uid, refusals);
    EXPECT_EQ(read_until_closed(second), "{\"error\":\"too many control connections\",\"ok\":false}\n");
    ::close(second);
    ::close(first);
}

// Quit waits for the connections' threads: each holds a token from its start until it has
// closed its socket, shutting the sockets down ends them, and once quitting has begun a new
// connection is closed untaken and the accept loop returns.
TEST(Accept, EachConnectionsThreadHoldsQuitUntilItEnds) {
    Listener listener;
    auto slots = std::make_shared<SlotMap>(ServerLimits{});
    RefusalLog refusals;
    const base::ShutdownGate gate;
    const std::string line = "{\"id\":1,\"method\":\"engine.commands\"}\n";
    const std::string reply = "{\"id\":1,\"ok\":true,\"result\":{\"method\":\"engine.commands\",\"params\":{}}}\n";
    const int first = listener.connect();
    EXPECT_FALSE(accept_one(listener.fd, echo_handler(), slots, ServerLimits{}, &peer_uid, refusals, gate));
    (void)::send(first, line.data(), line.size(), MSG_NOSIGNAL);
    char buf[256];
    const auto n = ::recv(first, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), reply);
    // The reply has been read, so the connection's thread is certainly running and its token
    // counted.
    EXPECT_EQ(gate.held(), 1u);
    gate.close();
    // Closing the gate doesn't end open connections by itself. The thread is still waiting for
    // input, and shut_all() below is what wakes it.
    EXPECT_FALSE(gate.wait_idle(10ms)) << "an open connection's thread still runs";
    slots->shut_all();
    EXPECT_TRUE(gate.wait_idle(20s));
    EXPECT_EQ(read_until_closed(first), "");
    // Checked right after the gate went idle, so a thread must have left the table before it gives
    // back its token.
    EXPECT_EQ(slots->size(), 0u);
    ::close(first);

    std::vector<std::string> seen;
    const int late = listener.connect();
    // The gate is closed now. The listener still lets the client connect, but the connection uses
    // no handler, slot or token.
    EXPECT_FALSE(accept_one(listener.fd, echo_handler(&seen), slots, ServerLimits{}, &peer_uid, refusals, gate));
    (void)::send(late, line.data(), line.size(), MSG_NOSIGNAL);
    EXPECT_EQ(read_until_closed(late), "") << "served after quit began";
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(slots->size(), 0u);
    EXPECT_EQ(gate.held(), 0u);
    ::close(late);

    // The accept loop ends once the gate is closing and its listener shut down.
    std::thread loop([&] { accept_loop(listener.fd, echo_handler(), ServerLimits{}, &peer_uid, gate); });
    ::shutdown(listener.fd, SHUT_RDWR);
    // This returns only if accept_loop does; a loop that missed the shutdown would hang the test
    // here.
    loop.join();
}

// Connection threads are detached, so the program may end, destroying its static objects, just
// as one finishes a reply. The child (a fresh run of this program) ends the moment its
// connection closes; under the thread sanitizer anything that end destroys while the thread
// still used it is reported, and the child's status becomes the sanitizer's.
TEST(Accept, TheProgramMayEndRightAfterAConnectionThreadsLastReply) {
    // A plain fork would copy only the calling thread, along with any lock another thread held at
    // that moment. This style runs the program anew up to the statement below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Reading until the server closes puts the exit right beside the end of the connection's
    // thread. std::exit destroys static objects but not this block's locals, so the listener and
    // the table are never torn down. Status 3 tells a missing reply from a status set by the
    // sanitizer.
    EXPECT_EXIT(
        {
            Listener listener;
            auto slots = std::make_shared<SlotMap>(ServerLimits{});
            const int client = listener.connect();
            RefusalLog refusals;
            accept_one(listener.fd, echo_handler(), slots, ServerLimits{}, &peer_uid, refusals);
            const std::string line = "{\"id\":1,\"method\":\"engine.commands\"}\n";
            (void)::send(client, line.data(), line.size(), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            const bool replied = read_until_closed(client).find("\"ok\":true") != std::string::npos;
            std::exit(replied ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorva::control_server
