/*
 * Runs whole downloads against a local test server, checking what is refused up front, how partial
 * files are resumed, when the client retries or changes mirror, and where tokens are sent. A test
 * may plant a partial file, scripts the server's replies in order, calls download through run,
 * then looks at the folder, the recorded progress and the server's log. One server with a TLS and
 * a plain listener serves the suite, and its log grows until reset, so counts cover all runs since
 * then. The last tests check the parsing of mirror lists and Content-Range without a server.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "served_test.h"
#include "shared_tools.h"
#include "zorva/fetch/download.h"

namespace zorva::fetch {
namespace {

namespace fs = std::filesystem;
using zorva_test::Reply;
using zorva_test::TempDir;

// Bytes that differ at every position a resume could join wrongly.
std::string content(std::size_t n, char seed = 'a') {
    std::string out(n, '\0');
    // Steps of 7 visit all 26 values before repeating, and i / 251 shifts the pattern by one after
    // each 251 bytes: positions 0, 1 and 2 give a, h and o, and position 251 gives q. Another seed
    // moves each byte by the same amount, so two contents with the seeds used here differ at every
    // position.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
    return out;
}

Reply ok(const std::string& body) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n", body};
}
// Each line in extra must bring its own CR LF, because the blank line that ends the head follows
// directly.
Reply answer(int status, const std::string& extra = {}) {
    return {"HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\n" + extra + "\r\n"};
}
Reply redirect(const std::string& location) { return answer(302, "Location: " + location + "\r\n"); }
// The range is sent as given and not compared with the body, so a test can announce one that is
// wrong or unreadable.
Reply partial(const std::string& range, const std::string& body) {
    return {"HTTP/1.1 206 Partial\r\nContent-Range: " + range + "\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n",
            body};
}

// The header lines of a request head without the request line.
bool has_header(const std::string& head, const std::string& line) { return head.find("\r\n" + line + "\r\n") != std::string::npos; }

class Download : public ServedTest {
protected:
    static void SetUpTestSuite() {
        start_server();
        tls_port_ = server_->listen("localhost");
        plain_port_ = server_->listen("");
    }
    void SetUp() override {
        ServedTest::SetUp();
        // Without the test CA the TLS listener would be refused, since no built-in anchor vouches
        // for it.
        options_.trust_pem = ca_;
        options_.attempts = 3;
    }

    static std::string base(const std::string& host = "localhost") {
        return "https://" + host + ":" + std::to_string(tls_port_) + "/m";
    }
    static std::string plain_base() { return "http://127.0.0.1:" + std::to_string(plain_port_) + "/m"; }

    // sha256_file takes a path, so the bytes are first written to the scratch directory, where
    // they cannot be mistaken for something the download left behind.
    std::string digest_of(const std::string& bytes) {
        const fs::path p = scratch_ / "digest";
        zorva_test::write_text(p, bytes);
        return sha256_file(p).value();
    }
    // Uses the length both as the exact size and as the upper limit. Tests that need a limit
    // without a known size, or a wrong digest, build the FileSpec themselves.
    FileSpec spec(const std::string& name, const std::string& bytes, bool with_digest = true) {
        FileSpec f{name, bytes.size(), bytes.size(), std::nullopt};
        if (with_digest) f.sha256 = digest_of(bytes);
        return f;
    }

    // Runs with the fixture's folder, options and cancel flag and records each progress report.
    // reports_ keeps growing over several runs unless the test clears it.
    std::expected<void, DownloadError> run(const std::vector<FileSpec>& files, const std::vector<std::string>& bases) {
        return download(files, bases, folder(), options_, cancel_, [this](const Progress& p) { reports_.push_back(p); });
    }
    // Nothing in the fixture creates this folder except plant_part, so in the other tests the
    // download has to create it.
    fs::path folder() const { return dir_.path() / "models"; }
    std::string final_text(const std::string& name) const { return zorva_test::read_text(folder() / name); }
    // symlink_status does not follow links, so a link whose target is missing still counts as
    // existing. A status that cannot be read counts as existing too, so a failed look is not taken
    // for absence.
    bool exists(const std::string& name) const {
        std::error_code ec;
        return fs::symlink_status(folder() / name, ec).type() != fs::file_type::not_found;
    }
    // The `.part` name is where the download keeps unfinished bytes, so the next run finds these
    // as if an earlier one had been cut off.
    void plant_part(const std::string& name, const std::string& bytes) {
        fs::create_directories(folder());
        zorva_test::write_text(folder() / (name + ".part"), bytes);
    }

    static inline std::uint16_t tls_port_ = 0, plain_port_ = 0;
    // dir_ holds the download folder and scratch_ everything else, so what a test prepares stays
    // apart from what the download writes.
    TempDir dir_, scratch_;
    Options options_;
    std::atomic<bool> cancel_{false};
    std::vector<Progress> reports_;
};

TEST_F(Download, ChecksTheSetBeforeAnything) {
    const std::string good(64, 'a');
    // Size and limit are both 1 and there is no digest, so only the name can be at fault.
    const auto named = [](std::string name) { return FileSpec{std::move(name), 1, 1, std::nullopt}; };
    // Refused names include hidden ones, those ending in a dot or space, those ending in `.part`,
    // which would clash with a partial file, and Windows device names in either case, with or
    // without an extension. Separators, colons, control characters, more than 255 bytes and
    // repeated names are refused too. A size must be above zero and within the limit, and a digest
    // must be 64 lower-case hex digits. In the last case the sizes add up to 2^64, which would
    // wrap to 0.
    const std::pair<std::vector<FileSpec>, std::string> refused[] = {
        {{named("")}, "a filename must be a unique, ordinary filename"},
        {{named(".hidden")}, "a filename must be a unique, ordinary filename"},
        {{named("model.")}, "a filename must be a unique, ordinary filename"},
        {{named("model ")}, "a filename must be a unique, ordinary filename"},
        {{named("model.onnx.part")}, "a filename must be a unique, ordinary filename"},
        {{named("a/b")}, "a filename must be a unique, ordinary filename"},
        {{named("a:b")}, "a filename must be a unique, ordinary filename"},
        {{named("a\\b")}, "a filename must be a unique, ordinary filename"},
        {{named("a\tb")}, "a filename must be a unique, ordinary filename"},
        {{named("a\xc2\x9f" "b")}, "a filename must be a unique, ordinary filename"},
        {{named("con.txt")}, "a filename must be a unique, ordinary filename"},
        {{named("Lpt3")}, "a filename must be a unique, ordinary filename"},
        {{named("nUl")}, "a filename must be a unique, ordinary filename"},
        {{named(std::string(256, 'n'))}, "a filename must be a unique, ordinary filename"},
        {{named("twice"), named("twice")}, "a filename must be a unique, ordinary filename"},
        {{FileSpec{"m", std::nullopt, 0, std::nullopt}}, "invalid file size or SHA-256"},
        {{FileSpec{"m", 0, 10, std::nullopt}}, "invalid file size or SHA-256"},
        {{FileSpec{"m", 11, 10, std::nullopt}}, "invalid file size or SHA-256"},
        {{FileSpec{"m", 1, 1, std::string(63, 'a')}}, "invalid file size or SHA-256"},
        {{FileSpec{"m", 1, 1, "A" + std::string(63, 'a')}}, "invalid file size or SHA-256"},
        {{FileSpec{"m", 1, 1, std::string(63, 'a') + "g"}}, "invalid file size or SHA-256"},
        {{FileSpec{"a", UINT64_MAX, UINT64_MAX, std::nullopt}, FileSpec{"b", 1, 1, std::nullopt}}, "total size overflow"},
    };
    for (const auto& [files, message] : refused) {
        // Shortened because one of the names is 256 characters long.
        SCOPED_TRACE(files.front().name.substr(0, 20));
        const auto got = run(files, {base()});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().reason(), DownloadError::Reason::Invalid);
        EXPECT_EQ(got.error().message(), "invalid download: " + message);
    }
    // Names that only look like devices pass, as do 256 files; without a source the set then
    // has nowhere to come from.
    std::vector<FileSpec> many;
    // 256 files, f0 to f255, are the most a set may have; f256 is added below to go one over.
    for (int i = 0; i < 256; ++i) many.push_back(named("f" + std::to_string(i)));
    const std::vector<FileSpec> accepted[] = {
        {named("COM0.bin"), named("console"), named("nul-file"), named(std::string(255, 'n')),
         FileSpec{"m", 1, 1, good}},
        many,
    };
    for (const auto& files : accepted) {
        // No mirrors are given on purpose. A bad set is refused earlier with another message, so
        // reaching this one shows that the set passed its checks.
        const auto got = run(files, {});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), "no download location is configured for this model in this build");
    }
    many.push_back(named("f256"));
    EXPECT_EQ(run(many, {base()}).error().message(), "invalid download: too many files");
    // One more than the 16 mirrors allowed.
    const std::vector<std::string> bases(17, base());
    EXPECT_EQ(run({named("x")}, bases).error().message(), "invalid download: too many mirrors");
    // Both the name and the number of mirrors are wrong here; the name is reported, so the files
    // are checked first.
    EXPECT_EQ(run({named("x/")}, bases).error().message(), "invalid download: a filename must be a unique, ordinary filename");
    EXPECT_EQ(server_->log().connections, 0);
}

TEST_F(Download, DownloadsVerifiesAndReports) {
    const std::string a = content(300'000), b = content(20, 'k');
    server_->script({ok(a), ok(b)});
    // The second file has no digest: its size alone is checked.
    ASSERT_TRUE(run({spec("a.bin", a), spec("b.txt", b, false)}, {base()}));
    EXPECT_EQ(final_text("a.bin"), a);
    EXPECT_EQ(final_text("b.txt"), b);
    EXPECT_FALSE(exists("a.bin.part"));
    const auto log = server_->log();
    ASSERT_EQ(log.heads.size(), 2u);
    EXPECT_TRUE(log.heads[0].starts_with("GET /m/a.bin HTTP/1.1\r\n"));
    EXPECT_FALSE(has_header(log.heads[0], "Authorization: Bearer x"));

    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_.front().done, 0u);
    // The total covers the whole set from the first report on, and done runs on across files: it
    // ends at 300,020, not at the 20 bytes of the second file.
    EXPECT_EQ(reports_.front().total, a.size() + b.size());
    EXPECT_EQ(reports_.front().file, "a.bin");
    EXPECT_EQ(reports_.front().source, "https://localhost:" + std::to_string(tls_port_) + "/m");
    EXPECT_EQ(reports_.back().done, a.size() + b.size());
    EXPECT_EQ(reports_.back().file, "b.txt");
    // Done may repeat a value between reports but must not fall, not even where the second file
    // begins.
    for (std::size_t i = 1; i < reports_.size(); ++i) EXPECT_GE(reports_[i].done, reports_[i - 1].done);

    // Present and verified: no connection, no report; an empty set alike.
    reports_.clear();
    ASSERT_TRUE(run({spec("a.bin", a), spec("b.txt", b, false)}, {base()}));
    ASSERT_TRUE(run({}, {base()}));
    EXPECT_TRUE(reports_.empty());
    // Still the two connections of the first run, one for each file.
    EXPECT_EQ(server_->log().connections, 2);
}

TEST_F(Download, ResumesAfterACut) {
    const std::string bytes = content(200'000);
    const FileSpec f = spec("model.onnx", bytes);
    Reply cut = ok(bytes);
    // The server closes after 70,000 body bytes although the head announces 200,000.
    cut.cut = 70'000;
    server_->script({cut});
    // With more attempts the same run would go on to resume, and no partial file would be left to
    // look at.
    options_.attempts = 1;
    const auto first = run({f}, {base()});
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message(), "could not download model.onnx: https://localhost:" + std::to_string(tls_port_) +
                                           "/m/model.onnx: unexpected response: the connection closed before the end of the file");
    EXPECT_FALSE(exists("model.onnx"));
    ASSERT_EQ(fs::file_size(folder() / "model.onnx.part"), 70'000u);

    // Content-Range counts from zero and includes its last byte, so 70000-199999 stands for the
    // remaining 130,000 of 200,000 bytes.
    server_->script({partial("bytes 70000-199999/200000", bytes.substr(70'000))});
    ASSERT_TRUE(run({f}, {base()}));
    EXPECT_EQ(final_text("model.onnx"), bytes);
    EXPECT_FALSE(exists("model.onnx.part"));
    const auto log = server_->log();
    ASSERT_EQ(log.heads.size(), 2u);
    EXPECT_FALSE(has_header(log.heads[0], "Range: bytes=0-"));
    EXPECT_TRUE(has_header(log.heads[1], "Range: bytes=70000-"));
    // The bytes kept from the first run count as done, so the end is 200,000 and not 130,000.
    EXPECT_EQ(reports_.back().done, bytes.size());
}

TEST_F(Download, AnswersToAResume) {
    const std::string bytes = content(1000);
    struct Case {
        std::string what;
        // Sent before the good reply that the loop adds at the end.
        std::vector<Reply> replies;
        std::vector<std::string> lines;  // the failures before the file arrived
        bool range_again;                // the request after the first failure still resumes
    };
    const std::string at = "https://localhost:" + std::to_string(tls_port_) + "/m/f: ";
    // In the first three cases the reply cannot be joined to the kept bytes, so the second mirror
    // is asked for the same range. A 200 carries the whole file and is used at once, without the
    // kept bytes. A 416 means the kept bytes cannot be continued, so they are deleted and the next
    // request has no Range.
    const Case cases[] = {
        {"a 206 elsewhere moves on", {partial("bytes 10-999/1000", bytes.substr(10))},
         {at + "the server resumed at the wrong place (bytes 10-999/1000)"}, true},
        {"a 206 of another total moves on", {partial("bytes 400-999/2000", bytes.substr(400))},
         {at + "the server resumed at the wrong place (bytes 400-999/2000)"}, true},
        {"a 206 without a readable range moves on", {partial("items 400-999/1000", bytes.substr(400))},
         {at + "bad Content-Range `items 400-999/1000`"}, true},
        {"a 200 starts over", {}, {}, false},
        {"a 416 deletes and retries", {answer(416)}, {at + "the partial download didn't match; starting over"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->reset();
        std::error_code ec;
        fs::remove_all(folder(), ec);
        // Keeps 400 of 1000 bytes, so the only fitting answer would be `bytes 400-999/1000`.
        plant_part("f", bytes.substr(0, 400));
        std::vector<Reply> replies = c.replies;
        replies.push_back(ok(bytes));
        server_->script(replies);
        // The second mirror is the same server under its address.
        const auto got = run({spec("f", bytes)}, {base(), base("127.0.0.1")});
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(final_text("f"), bytes);
        const auto log = server_->log();
        // One request for each recorded failure, and one for the reply that brought the file.
        ASSERT_EQ(log.heads.size(), c.lines.size() + 1);
        EXPECT_TRUE(has_header(log.heads[0], "Range: bytes=400-"));
        // The case with a 200 needs a single request, so there is no later one to look at.
        if (log.heads.size() > 1) EXPECT_EQ(has_header(log.heads.back(), "Range: bytes=400-"), c.range_again);
    }
}

TEST_F(Download, RetriesAndMirrors) {
    const std::string bytes = content(50);
    const std::string at = "https://localhost:" + std::to_string(tls_port_) + "/m/f";
    struct Case {
        std::uint32_t attempts;
        std::size_t requests;
    };
    // The number of attempts is held between 1 and 16: 0 still gives one request, and 40 gives
    // sixteen.
    for (const Case c : {Case{3, 3}, Case{0, 1}, Case{40, 16}}) {
        server_->reset();
        // One reply more than expected, so a request too many would also be answered and show up
        // in the counts.
        server_->script(std::vector<Reply>(c.requests + 1, answer(503)));
        options_.attempts = c.attempts;
        const auto got = run({spec("f", bytes)}, {base()});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().reason(), DownloadError::Reason::Failed);
        // A 503 is worth another try at the same mirror, and each attempt adds its own line, even
        // when the text is the same.
        EXPECT_EQ(got.error().lines(), std::vector<std::string>(c.requests, at + ": server error (HTTP 503)"));
        EXPECT_EQ(server_->log().heads.size(), c.requests);
    }
    options_.attempts = 3;

    server_->reset();
    // Neither 404 nor 401 is retried. Although three attempts are allowed, each mirror gets one
    // request, two in all.
    server_->script({answer(404), answer(401)});
    const auto both = run({spec("f", bytes)}, {base(), base("127.0.0.1") + "?k=secret"});
    ASSERT_FALSE(both);
    // The query of a mirror never shows.
    EXPECT_EQ(both.error().message(), "could not download f: " + at + ": not found (HTTP 404); https://127.0.0.1:" +
                                          std::to_string(tls_port_) + "/m: access denied (HTTP 401)");
    EXPECT_EQ(server_->log().heads.size(), 2u);
}

TEST_F(Download, RefusesWhatIsNotTheFile) {
    const std::string bytes = content(10);
    const std::string at = "https://localhost:" + std::to_string(tls_port_) + "/m/f: ";
    // A well-formed digest of other bytes, so the file passes the size check and fails only at the
    // comparison.
    const std::string other_digest = digest_of("something else");
    // `b` is the chunk length in hex, 11 bytes against a limit of 10. No length is announced, so
    // the excess can only be noticed while reading.
    Reply chunked_over{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "b\r\n" + content(11) + "\r\n0\r\n\r\n"};
    // Sends 6 of the 10 bytes and then closes properly, so as a response it is complete and only
    // the expected size shows that the file is short.
    Reply short_to_close{"HTTP/1.1 200 OK\r\n\r\n", bytes.substr(0, 6)};
    struct Case {
        std::string what;
        FileSpec file;
        Reply reply;
        std::string line;
        std::size_t requests;  // 1: next mirror at once; 3: retried
    };
    // Only the short file is tried again, up to the three attempts set in SetUp; the other replies
    // settle the matter for this mirror after one request. The cases with a limit but no size
    // check that the limit also applies to an announced length, and that an empty body is refused
    // without a size to compare.
    const Case cases[] = {
        {"one byte over the limit", {"f", std::nullopt, 10, std::nullopt}, chunked_over,
         "the server sent more than the expected 10 bytes", 1},
        {"an announced wrong size", spec("f", bytes), ok(content(11)), "the server's file has the wrong size (11 bytes)", 1},
        {"an announced size over the limit", {"f", std::nullopt, 10, std::nullopt}, ok(content(11)),
         "the server's file has the wrong size (11 bytes)", 1},
        {"another digest", {"f", 10, 10, other_digest}, ok(bytes),
         "the file is damaged or not the official one (SHA-256 " + digest_of(bytes) + ")", 1},
        {"an empty file", {"f", std::nullopt, 10, std::nullopt}, ok(""), "the server sent an empty file", 1},
        {"short of the size", spec("f", bytes, false), short_to_close, "incomplete (6 of 10 bytes)", 3},
        {"a 206 to no Range", spec("f", bytes), partial("bytes 0-9/10", bytes), "HTTP 206", 1},
        {"another status", spec("f", bytes), answer(204), "HTTP 204", 1},
        {"gone", spec("f", bytes), answer(410), "not found (HTTP 410)", 1},
        {"forbidden", spec("f", bytes), answer(403), "access denied (HTTP 403)", 1},
        {"a redirect without a location", spec("f", bytes), answer(307), "redirect without a location", 1},
        {"to plain http", spec("f", bytes), redirect("http://localhost/f"), "unusable URL: redirect from https to http refused", 1},
        {"elsewhere", spec("f", bytes), redirect("ftp://h/f"), "unusable URL: redirect to an unsupported location `ftp:`", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->reset();
        std::error_code ec;
        // Clears what the previous case left, since a kept partial file would add a Range to the
        // next request.
        fs::remove_all(folder(), ec);
        server_->script(std::vector<Reply>(c.requests, c.reply));
        const auto got = run({c.file}, {base()});
        ASSERT_FALSE(got);
        ASSERT_EQ(got.error().lines().size(), c.requests) << got.error().message();
        EXPECT_EQ(got.error().lines().back(), at + c.line);
        EXPECT_FALSE(exists("f"));
        // Only a file of known size and digest keeps its partial bytes (a short one waits for
        // the next attempt, which discards it).
        if (c.requests == 1) EXPECT_FALSE(exists("f.part"));
        EXPECT_EQ(server_->log().heads.size(), c.requests);
    }
}

TEST_F(Download, OnlyTheDigestProvesAJoin) {
    const std::string bytes = content(5000);
    // Kept bytes that are not the file's: the resumed whole fails its digest, is deleted, and the
    // same mirror serves it again from zero.
    plant_part("f", content(2000, 'q'));
    // The tail is right and the sizes add up to 5000, but the first 2000 bytes come from another
    // seed. Only the digest of the joined file can show that.
    server_->script({partial("bytes 2000-4999/5000", bytes.substr(2000)), ok(bytes)});
    ASSERT_TRUE(run({spec("f", bytes)}, {base()}));
    EXPECT_EQ(final_text("f"), bytes);
    auto log = server_->log();
    ASSERT_EQ(log.heads.size(), 2u);
    EXPECT_TRUE(has_header(log.heads[0], "Range: bytes=2000-"));
    // No Range this time, which shows that the bad partial file was gone before the second
    // request.
    EXPECT_EQ(log.heads[1].find("Range:"), std::string::npos);

    // Without a digest nothing is resumed: the partial file is discarded.
    server_->reset();
    // Must go first, because a finished file that passes its checks would end the next run without
    // a request.
    fs::remove(folder() / "f");
    plant_part("f", bytes.substr(0, 2000));
    server_->script({ok(bytes)});
    // The planted bytes are correct this time and are discarded all the same: with no digest,
    // nothing could prove the joined file.
    ASSERT_TRUE(run({spec("f", bytes, false)}, {base()}));
    EXPECT_EQ(final_text("f"), bytes);
    log = server_->log();
    ASSERT_EQ(log.heads.size(), 1u);
    EXPECT_EQ(log.heads[0].find("Range:"), std::string::npos);
}

TEST_F(Download, APartialFileOfTheWholeSize) {
    const std::string bytes = content(3000);
    plant_part("f", bytes);
    // No reply is scripted. The partial file already has the full size and the right digest, so it
    // becomes the final file without a connection.
    ASSERT_TRUE(run({spec("f", bytes)}, {base()}));
    EXPECT_EQ(final_text("f"), bytes);
    EXPECT_EQ(server_->log().connections, 0);

    // Of the whole size but not the file: deleted, and the same mirror tried again.
    fs::remove(folder() / "f");
    plant_part("f", content(3000, 'x'));
    server_->script({ok(bytes)});
    // The address form comes first in the list, so the Host line checked below tells which of the
    // two mirrors was asked after the deletion.
    ASSERT_TRUE(run({spec("f", bytes)}, {base("127.0.0.1"), base()}));
    EXPECT_EQ(final_text("f"), bytes);
    const auto log = server_->log();
    ASSERT_EQ(log.heads.size(), 1u);
    EXPECT_TRUE(log.heads[0].find("Host: 127.0.0.1:") != std::string::npos);
}

TEST_F(Download, NeverWritesThroughALinkPutAtThePartialFile) {
    const std::string bytes = content(4000);
    const fs::path outside = scratch_.path() / "outside.txt";
    zorva_test::write_text(outside, "not to be touched");
    plant_part("f", bytes.substr(0, 1000));
    Reply resumed = partial("bytes 1000-3999/4000", bytes.substr(1000));
    // With this reply the server puts a link at the partial file's path, pointing outside the
    // folder. By then the client has already measured the 1000 planted bytes and asked for the
    // rest.
    resumed.link = {{folder() / "f.part", outside}};
    server_->script({resumed, ok(bytes)});
    const auto got = run({spec("f", bytes)}, {base()});
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(final_text("f"), bytes);
    EXPECT_EQ(zorva_test::read_text(outside), "not to be touched");
    // The second request brings the whole file, since the answer to the resume could not be
    // written to the linked path.
    EXPECT_EQ(server_->log().heads.size(), 2u);
}

TEST_F(Download, FollowsRedirects) {
    const std::string bytes = content(100);
    const std::string at = "https://localhost:" + std::to_string(tls_port_) + "/m/f: ";
    std::vector<Reply> eight;
    // Odd steps send an absolute path and even ones a relative name, so both forms are resolved:
    // `r2` against `/r1` gives `/r2`.
    for (int i = 1; i <= 8; ++i) eight.push_back(redirect(i % 2 ? "/r" + std::to_string(i) : "r" + std::to_string(i)));
    eight.push_back(ok(bytes));
    server_->script(eight);
    ASSERT_TRUE(run({spec("f", bytes)}, {base()}));
    auto log = server_->log();
    // Eight redirects are followed, and the ninth request brings the file.
    ASSERT_EQ(log.heads.size(), 9u);
    EXPECT_TRUE(log.heads[2].starts_with("GET /r2 HTTP/1.1"));
    EXPECT_TRUE(log.heads[8].starts_with("GET /r8 HTTP/1.1"));

    fs::remove(folder() / "f");
    for (const std::string& location : {std::string("/again"), base() + "/f"}) {  // nine, and a loop
        server_->reset();
        // Nine redirects are one more than allowed. The failure is recorded once and not tried
        // again, so the count stays at nine requests.
        server_->script(std::vector<Reply>(9, redirect(location)));
        const auto got = run({spec("f", bytes)}, {base()});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().lines(), std::vector<std::string>{at + "too many redirects"});
        EXPECT_EQ(server_->log().heads.size(), 9u);
    }
}

TEST_F(Download, SendsTheTokenOnlyToTheFirstHostOverHttps) {
    const std::string bytes = content(100);
    // The option names an environment variable and does not hold the token itself. The value set
    // below has spaces and a line break round it, which must be trimmed off before it can go into
    // a header.
    options_.token_env = "ZORVA_FETCH_TEST_TOKEN";
    ::setenv("ZORVA_FETCH_TEST_TOKEN", "  s3cret \n", 1);
    // The same server under another host name, which is enough for the token to be left out.
    const std::string other = "https://127.0.0.1:" + std::to_string(tls_port_) + "/x";
    server_->script({redirect("/same-host"), redirect(other), ok(bytes)});
    ASSERT_TRUE(run({spec("f", bytes)}, {base()}));
    auto log = server_->log();
    ASSERT_EQ(log.heads.size(), 3u);
    EXPECT_TRUE(has_header(log.heads[0], "Authorization: Bearer s3cret"));
    EXPECT_TRUE(has_header(log.heads[1], "Authorization: Bearer s3cret"));
    // Looks for the bare header name, so a header with an empty or changed value would be found
    // too.
    EXPECT_EQ(log.heads[2].find("Authorization"), std::string::npos);

    // Never over plain http, and not when the variable holds only spaces.
    fs::remove(folder() / "f");
    server_->reset();
    server_->script({ok(bytes)});
    ASSERT_TRUE(run({spec("f", bytes)}, {plain_base()}));
    fs::remove(folder() / "f");
    ::setenv("ZORVA_FETCH_TEST_TOKEN", "   ", 1);
    server_->script({ok(bytes)});
    ASSERT_TRUE(run({spec("f", bytes)}, {base()}));
    ::unsetenv("ZORVA_FETCH_TEST_TOKEN");
    log = server_->log();
    // There is no reset between the last two runs, so the log holds the request over plain http
    // and the one with the blank token.
    ASSERT_EQ(log.heads.size(), 2u);
    for (const std::string& head : log.heads) EXPECT_EQ(head.find("Authorization"), std::string::npos);
}

TEST_F(Download, EndsAtTheCancelFlag) {
    cancel_ = true;
    const auto got = run({spec("f", "abc")}, {base()});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "the download was cancelled");
    EXPECT_EQ(got.error().kind(), base::ErrorKind::Cancelled);
    EXPECT_EQ(server_->log().connections, 0);

    // Raised while the body stalls: the read ends, and the bytes kept wait for a resume.
    cancel_ = false;
    const std::string bytes = content(100);
    // Announces 100 bytes, sends 40 and then stalls, so the body can only end through the flag or
    // a timeout.
    server_->script({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", bytes.substr(0, 40), {}, {}, 0, {}, "stall"}});
    const std::vector<FileSpec> files = {spec("f", bytes)};
    const std::vector<std::string> bases = {base()};
    // Calls download directly because run only records reports. Raising the flag at the first
    // report above zero ties the cancel to received bytes, with no timer involved.
    const auto stopped = download(files, bases, folder(), options_, cancel_, [this](const Progress& p) {
        if (p.done > 0) cancel_ = true;
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().reason(), DownloadError::Reason::Cancelled);
    // The 40 bytes are kept because the file has a digest, which can prove a later join.
    EXPECT_EQ(zorva_test::read_text(folder() / "f.part"), bytes.substr(0, 40));
    EXPECT_FALSE(exists("f"));
}

TEST_F(Download, AFaultMetInsideIsAnErrorValue) {
    server_->script({ok(content(10))});
    // The exception from the callback does not leave download_url: it comes back as an error of
    // kind Internal with the exception's text in the message.
    const auto got = download_url(spec("f", content(10)), base() + "/f", folder(), options_, cancel_,
                                  [](const Progress&) { throw std::runtime_error("the callback broke"); });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), base::ErrorKind::Internal);
    EXPECT_EQ(got.error().message(), "internal error: the callback broke");
}

TEST_F(Download, OneFileFromOneAddress) {
    const std::string bytes = content(100);
    server_->script({ok(bytes)});
    const std::string address = base() + "/any/where?sig=1";
    // The file is saved under the name in its spec and not one taken from the address, whose query
    // is sent unchanged. An empty progress callback is accepted.
    ASSERT_TRUE(download_url(spec("data.zip", bytes), address, folder(), options_, cancel_, {}));
    EXPECT_EQ(final_text("data.zip"), bytes);
    EXPECT_TRUE(server_->log().heads.at(0).starts_with("GET /m/any/where?sig=1 HTTP/1.1"));
}

TEST(Mirrors, OrderAndRules) {
    TempDir dir;
    const fs::path list = dir / "mirrors.txt";
    zorva_test::write_text(list, "https://b # comment\r\n\n# only a comment\nftp://c\nhttps://a/x\n");
    const std::vector<std::string> builtin = {"https://builtin/m/", "https://q/m?token=1"};
    EXPECT_EQ(mirrors("https://a/x/, https://a/x", list, builtin),
              (std::vector<std::string>{"https://a/x", "https://b", "https://builtin/m", "https://q/m?token=1"}));

    zorva_test::write_text(list, "https://big/" + std::string(65'536 - 12, 'x'));
    EXPECT_EQ(fs::file_size(list), 65'536u);
    EXPECT_EQ(mirrors(std::nullopt, list, {}), std::vector<std::string>{});
    // The byte FF cannot occur in UTF-8, and the file adds nothing to the result.
    zorva_test::write_text(list, "https://bad\xff/\n");
    EXPECT_EQ(mirrors(std::nullopt, list, {}), std::vector<std::string>{});
    // A missing list file is no error; the two built-in mirrors remain.
    EXPECT_EQ(mirrors(std::nullopt, dir / "missing", builtin).size(), 2u);

    std::string many;
    // Tabs separate entries as well as commas do.
    for (int i = 0; i < 20; ++i) many += "https://m" + std::to_string(i) + "\t";
    const auto sixteen = mirrors(many, std::nullopt, builtin);
    // The list stops at 16. The given string fills it with m0 to m15, so neither m16 to m19 nor
    // the built-in mirrors get in.
    ASSERT_EQ(sixteen.size(), 16u);
    EXPECT_EQ(sixteen.back(), "https://m15");
    // Empty entries between commas are skipped, and the ftp address is dropped, so nothing is
    // left.
    EXPECT_EQ(mirrors("ftp://c,,  ,", std::nullopt, {}), std::vector<std::string>{});
}

TEST(Mirrors, ContentRanges) {
    // The result holds the start and the total, which is empty for `*`. The last position must
    // still be a number and not lie before the start, so 200-100 is refused, but 5-5 is a valid
    // range of one byte. Spaces and a leading plus are tolerated. The twenty nines do not fit in
    // 64 bits and are refused instead of wrapping.
    const std::pair<std::string, std::optional<ContentRange>> cases[] = {
        {"bytes 100-199/200", ContentRange{100, 200}},
        {"bytes 100-199/*", ContentRange{100, std::nullopt}},
        {"  bytes  +100 - 199 / 200 ", ContentRange{100, 200}},
        {"bytes 5-5/6", ContentRange{5, 6}},
        {"bytes 200-100/300", std::nullopt},
        {"bytes 100-199", std::nullopt},
        {"items 1-2/3", std::nullopt},
        {"bytes -5/10", std::nullopt},
        {"bytes 1-+/10", std::nullopt},
        {"bytes 1-2/x", std::nullopt},
        {"bytes 1-99999999999999999999/3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, range] : cases) EXPECT_EQ(parse_content_range(text), range) << text;
}

}  // namespace
}  // namespace zorva::fetch
