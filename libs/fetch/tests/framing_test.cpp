/*
 * Feeds canned HTTP/1.x responses from memory through read_head, Body::of and Body::read, and
 * checks the head, the framing, the body bytes and the exact error messages. Most tests go through
 * read_all, which takes those three steps in order on one connection and stops at the first error,
 * keeping what was read until then. The last test runs its own loop because it needs a buffer
 * larger than read_all's.
 */
#include <gtest/gtest.h>

#include <string>

#include "zorva/fetch/http/framing.h"

namespace zorva::fetch::http {
namespace {

// What is set tells how far the reading got: no head means read_head failed, and a head without
// framing means Body::of did. An error in the body leaves the earlier bytes in `body`.
struct ReadBack {
    std::optional<Head> head;
    std::optional<Body::Framing> framing;
    std::string body;
    std::optional<HttpError> error;  // of the head, the framing or the body
};

// The whole response read from memory in reads of `step` bytes, the body in 7-byte pieces.
ReadBack read_all(const std::string& bytes, std::size_t step = 64 * 1024, bool cut = false) {
    const RequestControl control;
    // The source only views `bytes`, so the string must outlive `conn`; a temporary passed by the
    // caller lives until read_all returns.
    Conn conn(std::make_unique<MemorySource>(bytes, step, cut));
    ReadBack out;
    auto head = read_head(conn, control);
    if (!head) {
        out.error = head.error();
        return out;
    }
    out.head = *head;
    auto body = Body::of(*head);
    if (!body) {
        out.error = body.error();
        return out;
    }
    out.framing = body->framing();
    // Smaller than many of the test bodies, so reads have to stop and resume inside a chunk: the
    // 26-byte chunk of ChunkedBodies takes at least four.
    std::uint8_t piece[7];
    for (;;) {
        // Head and body must share `conn`: with a large `step` the first body bytes can arrive in
        // the same read as the end of the head.
        const auto got = body->read(conn, piece, control);
        if (!got) {
            out.error = got.error();
            return out;
        }
        if (*got == 0) break;
        out.body.append(reinterpret_cast<const char*>(piece), *got);
    }
    // The end stays the end.
    EXPECT_EQ(body->read(conn, piece, control).value_or(99), 0u);
    return out;
}

// Short lines that test the limit on the number of lines: 201 of them are only about 2,100 bytes,
// far from the limit on size.
std::string fields(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "X-F" + std::to_string(i) + ": v\r\n";
    return out;
}

TEST(Framing, StatusLines) {
    // Each status line with its error, empty when the line is accepted. The dot matters: `HTTP/1.`
    // passes and `HTTP/1` does not. The last case shows that the message quotes only the start of
    // a line, here 60 of 71 bytes, with the invalid byte 0xFF replaced by U+FFFD.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1.0 200 OK", ""},
        {"HTTP/1.1 +404", ""},
        {"  HTTP/1.1   200   OK  ", ""},
        {"HTTP/2 200", "unexpected response: not an HTTP/1.x response: HTTP/2 200"},
        {"ICY 200 OK", "unexpected response: not an HTTP/1.x response: ICY 200 OK"},
        {"HTTP/1. 200", ""},
        {"HTTP/1 200", "unexpected response: not an HTTP/1.x response: HTTP/1 200"},
        {"HTTP/1.1 abc", "unexpected response: bad status line"},
        {"HTTP/1.1", "unexpected response: bad status line"},
        {"HTTP/1.1 65536 Big", "unexpected response: bad status line"},
        {"\xff" + std::string(70, 'x'), "unexpected response: not an HTTP/1.x response: \xef\xbf\xbd" + std::string(59, 'x')},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line);
        const ReadBack r = read_all(line + "\r\nContent-Length: 0\r\n\r\n");
        if (error.empty()) {
            // The message is evaluated only when the assertion fails, so an empty `error` is not
            // dereferenced on success.
            ASSERT_TRUE(r.head) << r.error->message();
        } else {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->reason(), HttpError::Reason::Protocol);
            EXPECT_EQ(r.error->message(), error);
        }
    }
}

TEST(Framing, HeaderBlockLimits) {
    const std::string status = "HTTP/1.1 200 OK\r\n";
    // The status line and the header lines count together; a line without ":" counts and is skipped.
    const std::string near = "X: " + std::string(65'536 - 15 - 3 - 4, 'a') + "\r\nnone\r\n";
    // Two limits, each tested on both sides. Lines: the status line plus 201 fields makes 202 and
    // fits, one more does not, even without a colon. Size, line ends not counted: 15 + 3 + 65,514
    // + 4 = 65,536 fits, and the extra `y` makes 65,537.
    const std::pair<std::string, bool> cases[] = {
        {status + fields(201) + "\r\n", true},
        {status + fields(202) + "\r\n", false},
        {status + near + "\r\n", true},
        {status + near + "y\r\n\r\n", false},
        {status + fields(201) + "no colon\r\n\r\n", false},
    };
    for (const auto& [head, fits] : cases) {
        const ReadBack r = read_all(head, 999);
        if (fits) {
            ASSERT_TRUE(r.head) << r.error->message();
        } else {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->message(), "unexpected response: response headers too large");
        }
    }
    const ReadBack r = read_all(status + fields(201) + "\r\n");
    ASSERT_TRUE(r.head);
    EXPECT_EQ(r.head->headers.size(), 201u);

    // One overlong line has its own error, distinct from that of the whole block.
    const ReadBack one_line = read_all(status + "X: " + std::string(100'000, 'a') + "\r\n\r\n");
    ASSERT_TRUE(one_line.error);
    EXPECT_EQ(one_line.error->message(), "unexpected response: header line too long");
    const ReadBack closed = read_all(status + "X: a\r\n");
    ASSERT_TRUE(closed.error);
    EXPECT_EQ(closed.error->message(), "unexpected response: connection closed in the middle of the response");
}

TEST(Framing, HeadersKeepOrderRepeatsAndTrimming) {
    // The first line ends in a bare LF, which is accepted, and the indented `Set` is a field of
    // its own, not a continuation of the line before.
    const ReadBack r = read_all("HTTP/1.1 200 OK\nSet: 1\r\n  Set :  two words  \r\nEmpty:\r\n\r\n", 3);
    ASSERT_TRUE(r.head);
    const Headers expected = {{"Set", "1"}, {"Set", "two words"}, {"Empty", ""}};
    EXPECT_EQ(r.head->headers, expected);
    // The lookup ignores case and gives the first of the repeated fields.
    EXPECT_EQ(find_header(r.head->headers, "sET"), "1");
    EXPECT_FALSE(find_header(r.head->headers, "Other"));
}

TEST(Framing, BodyFramingByStatusAndFields) {
    const std::string chunked_body = "5\r\nhello\r\n0\r\n\r\n";
    // Chunked wins over Content-Length, and the first of two Content-Length fields counts.
    // Statuses 101, 204 and 304 have no body whatever the length says. With gzip alone the body
    // runs to the close and comes out undecoded.
    const std::tuple<std::string, Body::Framing, std::string> cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, CHUNKED\r\nContent-Length: 3\r\n\r\n" + chunked_body,
         Body::Framing::Chunked, "hello"},
        {"HTTP/1.1 200 OK\r\nContent-Length: +12\r\n\r\nhello world!extra", Body::Framing::Length, "hello world!"},
        {"HTTP/1.1 200 OK\r\ncontent-length: 0\r\nContent-Length: 5\r\n\r\nhello", Body::Framing::Length, ""},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", Body::Framing::Done, ""},
        {"HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\nhello", Body::Framing::Done, ""},
        {"HTTP/1.1 101 Switching\r\nContent-Length: 5\r\n\r\nhello", Body::Framing::Done, ""},
        {"HTTP/1.1 200 OK\r\n\r\nto the close", Body::Framing::UntilClose, "to the close"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nraw", Body::Framing::UntilClose, "raw"},
    };
    for (const auto& [response, framing, body] : cases) {
        SCOPED_TRACE(response);
        const ReadBack r = read_all(response, 5);
        ASSERT_FALSE(r.error) << r.error->message();
        EXPECT_EQ(r.framing, framing);
        EXPECT_EQ(r.body, body);
    }
    // The whole value must be a number; the leading 12 is not used.
    const ReadBack bad = read_all("HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n");
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->message(), "unexpected response: bad Content-Length `12abc`");
}

TEST(Framing, ChunkedBodies) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string trailers_100, trailers_101;
    for (int i = 0; i < 100; ++i) trailers_100 += "T" + std::to_string(i) + ": x\r\n";
    trailers_101 = trailers_100 + "T100: x\r\n";
    const std::string a26(26, 'a');
    // Body, data expected, error without its common prefix. Sizes are hexadecimal, so `1a` is 26
    // and `A` is 10. The CRLF after a chunk is checked in the read that finishes it, so `abcX`
    // yields no data, while the unfinished `5` chunk yields `abc` before its error. A size line
    // has a lower length limit than a header line: 20,000 digits are refused here.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"1a;name=value\r\n" + a26 + "\r\n0\r\n\r\n", a26, ""},
        {" +3 \r\nabc\r\nA\r\n0123456789\r\n0;x\r\n" + trailers_100 + "\r\n", "abc0123456789", ""},
        {"0\r\n" + trailers_101 + "\r\n", "", "too many trailers"},
        {"zz\r\nabc\r\n", "", "bad chunk size `zz`"},
        {"-3\r\nabc\r\n", "", "bad chunk size `-3`"},
        {"\r\n", "", "bad chunk size ``"},
        {"3\r\nabcX\r\n0\r\n\r\n", "", "missing CRLF after a chunk"},
        {"5\r\nabc", "abc", "the connection closed in the middle of a chunk"},
        {"3\r\nabc\r\n", "abc", "connection closed in the middle of the response"},
        {std::string(20'000, '1') + "\r\n", "", "header line too long"},
    };
    for (const auto& [body, data, error] : cases) {
        SCOPED_TRACE(body.substr(0, 40));
        const ReadBack r = read_all(head + body);
        // Compared in the failing cases too, since data read before an error counts.
        EXPECT_EQ(r.body, data);
        if (error.empty()) {
            EXPECT_FALSE(r.error) << r.error->message();
        } else {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->message(), "unexpected response: " + error);
        }
    }
}

TEST(Framing, BodiesCutShort) {
    const ReadBack length = read_all("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_EQ(length.body, "abc");
    ASSERT_TRUE(length.error);
    EXPECT_EQ(length.error->message(), "unexpected response: the connection closed before the end of the file");

    // To the close: complete when the stream closed cleanly, cut short when a secure stream
    // lost its closing alert.
    EXPECT_FALSE(read_all("HTTP/1.1 200 OK\r\n\r\nabc").error);
    const ReadBack cut = read_all("HTTP/1.1 200 OK\r\n\r\nabc", 64 * 1024, true);
    EXPECT_EQ(cut.body, "abc");
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(cut.error->message(), "unexpected response: the connection closed before the end of the file");
}

TEST(Framing, NoReadGivesMoreThan64KiB) {
    const std::string big(200'000, 'z');
    const RequestControl control;
    const std::string response = "HTTP/1.1 200 OK\r\n\r\n" + big;  // the source only views it
    // Source and buffer could both take all 200,000 bytes at once, so the cap has to come from the
    // code under test.
    Conn conn(std::make_unique<MemorySource>(response, 1 << 20));
    auto head = read_head(conn, control);
    ASSERT_TRUE(head);
    auto body = Body::of(*head);
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::size_t total = 0;
    for (;;) {
        const auto got = body->read(conn, buffer, control);
        ASSERT_TRUE(got);
        if (*got == 0) break;
        EXPECT_LE(*got, 64u * 1024);
        total += *got;
    }
    // The capped reads, at least four here, must lose nothing between them.
    EXPECT_EQ(total, big.size());
}

}  // namespace
}  // namespace zorva::fetch::http
