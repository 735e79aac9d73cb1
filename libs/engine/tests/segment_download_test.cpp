// The SAM 3 model download through the segmenter, with the real downloader against the
// scripted HTTPS test server on loopback (trusting only its test authority): progress, the
// activity row, the status record, cancel and resume, where the bearer token may go, and the
// session's model commands over it.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "https_server.h"
#include "served_folder.h"
#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/models.h"
#include "zorva/engine/session.h"
#include "zorva/engine/session/activity.h"
#include "zorva/json/write.h"

namespace {

namespace fs = std::filesystem;
namespace engine = zorva::engine;
namespace fetch = zorva::fetch;
using engine::segment::DownloadStatus;
using engine::segment::Segmenter;
using samples::EnvVar;
using zorva_test::Reply;

// The bare token. The token test sets the variable with white space around it and expects exactly
// this text in the header.
const char* const TOKEN = "tok-5e1c7";
const std::string NO_MIRRORS =
    "no download location is configured for the SAM 3 model in this build (set ZORVA_SAM3_MIRRORS, or put the files "
    "in the model folder yourself; see docs/ai-masks.md)";

// Bytes that differ at every offset, so a join at the wrong place shows.
std::string content(std::size_t n, unsigned seed) {
    std::string out(n, '\0');
    // 131 is odd, so the product alone takes all 256 byte values before it repeats, and i / 977
    // shifts the pattern further along. With seed 1, byte 0 is 1 and byte 1 is 132.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 977 + seed) & 0xFF);
    return out;
}

bool has_header(const std::string& head, const std::string& line) {
    // The line breaks on both sides make this a match of a whole header line: "Range: bytes=1000-"
    // is not found in "Range: bytes=1000-1999".
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

struct Served {
    std::string name;
    std::size_t size;
};
// The model's own names, so that the folder holds the model once they are in.
const Served FILES[] = {{"vocab.json", 3'000}, {"merges.txt", 2'000}, {"model.safetensors", 200'000}};
// 3,000 + 2,000 + 200,000. It has to be changed together with FILES.
constexpr std::uint64_t TOTAL = 205'000;

// One server and one folder of files serve the whole suite, while each test has its own segmenter,
// activity list and target folder. A test scripts the server's next replies where it needs special
// ones, starts a download, and waits with reaches() or ends() before it looks at the outcome.
class ModelDownload : public zorva_test::ServedSuite {
protected:
    static void SetUpTestSuite() {
        ServedSuite::SetUpTestSuite();
        tls_port_ = served_->port();
        // A second port, used for the http addresses of the token test.
        plain_port_ = served_->server().listen("");
        // Each file gets its own seed, so contents swapped between two files would not compare
        // equal.
        unsigned seed = 1;
        for (const Served& f : FILES) zorva_test::write_text(served_->folder() / f.name, content(f.size, seed++));
    }
    void SetUp() override {
        ServedSuite::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the lines below would go on to use a server that may not be there.
        if (HasFatalFailure()) return;
        // A folder inside the fresh temporary one that does not exist yet, so each test starts
        // without a model.
        seg_.model_dir = dir_.path() / "sam3";
        seg_.download_files = specs(true);
        // Without this authority the server's certificate is refused, as TheModelsOwnListAndTrust
        // shows.
        seg_.download_options.trust_pem = served_->ca_pem();
    }
    void TearDown() override {
        // A stalled reply would keep a download running, so it is cancelled and waited for before
        // the folder, the activity list and the segmenter are destroyed. With nothing running, the
        // cancel only answers false.
        seg_.cancel_download();
        EXPECT_TRUE(zorva_test::wait_until([&] { return !seg_.download_status().running; }));
    }

    static std::string base(const std::string& host = "localhost") {
        return "https://" + host + ":" + std::to_string(tls_port_) + "/m";
    }
    // The digests are taken from the served files. With them a partial file can be resumed;
    // without them it is fetched again from the start.
    static std::vector<fetch::FileSpec> specs(bool digests) {
        std::vector<fetch::FileSpec> out;
        for (const Served& f : FILES) {
            fetch::FileSpec spec{f.name, f.size, f.size, std::nullopt};
            if (digests) spec.sha256 = fetch::sha256_file(served_->folder() / f.name).value();
            out.push_back(spec);
        }
        return out;
    }
    static Reply whole(const std::string& name) {
        const auto size = fs::file_size(served_->folder() / name);
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n", {}, {},
                served_->folder() / name};
    }
    // The first `sent` bytes of the file, then the connection held open and silent.
    static Reply stalled(const std::string& name, std::uint64_t sent) {
        Reply r = whole(name);
        // The head still announces the full size: for vocab.json 3,000 bytes are promised and
        // 1,000 sent, so the client goes on waiting for the rest. The file is cleared so that only
        // the shortened body goes out.
        r.body = zorva_test::read_text(served_->folder() / name).substr(0, sent);
        r.file.clear();
        r.end = "stall";
        return r;
    }
    static Reply redirect(const std::string& location) {
        return {"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"};
    }

    // The first bytes of the first file reported everywhere they show.
    bool reaches(std::uint64_t done) {
        // The status and the activity row are both required to show the count in one and the same
        // pass. Only vocab.json is looked for, so this serves the first file alone.
        return zorva_test::wait_until([&] {
            const auto rows = activity_.list();
            const auto status = seg_.download_status();
            return status.done == done && status.file == "vocab.json" && rows.size() == 1 && rows[0].done == done;
        });
    }
    bool ends() {
        // Both conditions are needed: the record and the activity row are separate, and one may
        // change a moment before the other.
        return zorva_test::wait_until([&] { return !seg_.download_status().running && activity_.list().empty(); });
    }
    void expect_model_in_place() const {
        for (const Served& f : FILES)
            EXPECT_EQ(zorva_test::read_text(*seg_.model_dir / f.name), zorva_test::read_text(served_->folder() / f.name))
                << f.name;
    }

    // Set once for the suite, before any fixture object is built. The initializer of `mirrors_`
    // below relies on that, as base() puts the port into the address.
    static inline std::uint16_t tls_port_ = 0, plain_port_ = 0;

    // The remote and the token are unset, so that values from the surrounding environment cannot
    // change a test, and the mirror points at the test server.
    EnvVar remote_{"ZORVA_SAM3_REMOTE", std::nullopt};
    EnvVar token_{"ZORVA_SAM3_TOKEN", std::nullopt};
    EnvVar mirrors_{"ZORVA_SAM3_MIRRORS", base()};
    zorva_test::TempDir dir_;
    // Declared before the segmenter, so it is destroyed after it: the download reports its
    // progress to this list.
    engine::Activity activity_;
    Segmenter seg_;
};

TEST_F(ModelDownload, ProgressCancelAndResume) {
    // Captures from before the first start, since the log lines of the cancelled and of the
    // finished download are both looked for at the end.
    const zorva::base::log::Capture log;
    // Only the first request is scripted. The requests after it are answered from the served
    // folder.
    served_->server().script({stalled("vocab.json", 1'000)});
    ASSERT_EQ(seg_.start_download(activity_), true);
    ASSERT_TRUE(reaches(1'000));

    // Running: the status, the activity row, the model's message, and no second download.
    EXPECT_EQ(seg_.download_status(), (DownloadStatus{true, 1'000, TOTAL, "vocab.json", std::nullopt, false, false}));
    const auto rows = activity_.list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "download");
    EXPECT_EQ(rows[0].label, "Downloading model");
    EXPECT_EQ(rows[0].detail, "SAM 3");
    EXPECT_EQ(rows[0].unit, engine::Unit::bytes);
    EXPECT_EQ(rows[0].done, 1'000u);
    EXPECT_EQ(rows[0].total, TOTAL);
    EXPECT_TRUE(rows[0].cancellable);
    const auto needed = seg_.require_model();
    ASSERT_FALSE(needed);
    // 1,000 of 205,000 bytes is 0.49 %, shown as 0.
    EXPECT_EQ(needed.error().message(), "The SAM 3 model is not installed yet: it is downloading (0 %).");
    // A start during a download is no error: it answers false and adds no second activity row.
    EXPECT_EQ(seg_.start_download(activity_), false);
    EXPECT_EQ(activity_.list().size(), 1u);

    // While the thread holds the record's lock, the status gives the texts it had.
    {
        // The test takes the lock in the place of the download thread and leaves half-changed
        // texts behind it. The status must neither wait for the lock, which would hang here, nor
        // show those texts; it gives the ones it read last.
        std::lock_guard hold(seg_.download.shared->lock);
        seg_.download.shared->text.file = "merges.txt";
        seg_.download.shared->text.error = "half-written";
        const DownloadStatus held = seg_.download_status();
        EXPECT_EQ(held.file, "vocab.json");
        EXPECT_EQ(held.error, std::nullopt);
        // The texts are put back before the lock is released, because the status after the cancel
        // is compared in full.
        seg_.download.shared->text.file = "vocab.json";
        seg_.download.shared->text.error.reset();
    }

    EXPECT_TRUE(seg_.cancel_download());
    // A cancel only asks the thread to stop, so the end has to be awaited before the final status
    // is read.
    ASSERT_TRUE(ends());
    EXPECT_EQ(seg_.download_status(),
              (DownloadStatus{false, 1'000, TOTAL, "vocab.json", "the download was cancelled", true, false}));
    // The download has already ended, so there is nothing left to cancel.
    EXPECT_FALSE(seg_.cancel_download());
    EXPECT_FALSE(seg_.installed());

    // Started again, the kept bytes are resumed and all three files land.
    ASSERT_EQ(seg_.start_download(activity_), true);
    ASSERT_TRUE(ends());
    const auto status = seg_.download_status();
    // `done` includes the 1,000 bytes kept from the first attempt, `file` stays at the last file
    // fetched, and the error and the cancelled flag of that attempt are gone.
    EXPECT_EQ(zorva::json::to_text(status),
              R"({"running":false,"done":205000,"total":205000,"file":"model.safetensors","error":null,)"
              R"("cancelled":false,"finished":true})");
    expect_model_in_place();
    EXPECT_TRUE(seg_.installed());
    EXPECT_EQ(seg_.require_model(), *seg_.model_dir);
    // The first head belongs to the stalled request and the second to the resumed one, which asks
    // for the bytes from offset 1000 on.
    const auto heads = served_->server().log().heads;
    ASSERT_GE(heads.size(), 2u);
    EXPECT_TRUE(heads[1].starts_with("GET /m/vocab.json ")) << heads[1];
    EXPECT_TRUE(has_header(heads[1], "Range: bytes=1000-")) << heads[1];

    // Installed: nothing to start, no thread, no row.
    EXPECT_EQ(seg_.start_download(activity_), false);
    EXPECT_FALSE(seg_.download_status().running);
    EXPECT_TRUE(activity_.list().empty());

    const auto lines = log.lines();
    // Only the end of each line is compared; whatever the log puts in front of it does not matter.
    const auto logged = [&](const std::string& text) {
        return std::ranges::any_of(lines, [&](const std::string& l) { return l.ends_with(text); });
    };
    EXPECT_TRUE(logged("[sam3-download] zorva_engine::segment::download: SAM 3 download: the download was cancelled"));
    const std::string line = "[sam3-download] zorva_engine::segment::download: SAM 3 model downloaded to ";
    EXPECT_TRUE(logged(line + seg_.model_dir->string()));
}

// Without a published digest a partial file proves nothing: the next start fetches it whole.
TEST_F(ModelDownload, AFileWithoutADigestStartsAgainFromZero) {
    seg_.download_files = specs(false);
    served_->server().script({stalled("vocab.json", 1'000)});
    ASSERT_EQ(seg_.start_download(activity_), true);
    ASSERT_TRUE(reaches(1'000));
    // Cancelled from its activity row this time: the row and the download share one flag.
    const auto rows = activity_.list();
    ASSERT_EQ(rows.size(), 1u);
    // Cancelling through the row's id has to end the download just as cancel_download() does, with
    // the same `cancelled` flag in its status.
    ASSERT_TRUE(activity_.cancel(rows[0].id));
    ASSERT_TRUE(ends());
    EXPECT_TRUE(seg_.download_status().cancelled);

    ASSERT_EQ(seg_.start_download(activity_), true);
    ASSERT_TRUE(ends());
    EXPECT_TRUE(seg_.download_status().finished);
    expect_model_in_place();
    const auto heads = served_->server().log().heads;
    ASSERT_GE(heads.size(), 2u);
    EXPECT_TRUE(heads[1].starts_with("GET /m/vocab.json ")) << heads[1];
    // The request carries no range although 1,000 bytes had arrived before the cancel.
    EXPECT_EQ(heads[1].find("Range:"), std::string::npos) << heads[1];
}

// The token goes over https to the host the attempt started with, and nowhere else: not to
// another host, not over http, and never into a log line, the status or the activity row.
TEST_F(ModelDownload, TheTokenGoesOnlyToTheStartingHostOverHttps) {
    // The space and the line break around the token have to be cut off: a header with exactly the
    // bare token is expected below.
    const EnvVar token("ZORVA_SAM3_TOKEN", std::string(" ") + TOKEN + "\n");
    const zorva::base::log::Capture log;
    const std::string plain = "http://localhost:" + std::to_string(plain_port_);
    std::vector<std::string> shown;
    // Runs one download to its end and gathers every text it shows on the way, by looking at the
    // activity rows and the status every 5 milliseconds. The texts are searched for the token at
    // the end of the test.
    const auto run = [&] {
        EXPECT_EQ(seg_.start_download(activity_), true);
        EXPECT_TRUE(zorva_test::wait_until(
            [&] {
                for (const auto& row : activity_.list()) shown.insert(shown.end(), {row.kind, row.label, row.detail});
                shown.push_back(zorva::json::to_text(seg_.download_status()));
                return !seg_.download_status().running && activity_.list().empty();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(5)));
        shown.push_back(zorva::json::to_text(seg_.download_status()));
        // The heads are copied before fresh() is called. The second run then expects its own
        // single request alone, not those of the first run as well.
        const auto heads = served_->server().log().heads;
        EXPECT_TRUE(served_->fresh());
        return heads;
    };
    struct Head {
        const char* request;
        bool token;
    };
    const auto expect_heads = [](const std::vector<std::string>& heads, const std::vector<Head>& expected) {
        // The number of requests has to match exactly, so a request to a place that was not
        // expected fails the test as well.
        ASSERT_EQ(heads.size(), expected.size());
        const std::string bearer = std::string("Authorization: Bearer ") + TOKEN;
        for (std::size_t i = 0; i < heads.size(); ++i) {
            SCOPED_TRACE(expected[i].request);
            EXPECT_TRUE(heads[i].starts_with(expected[i].request)) << heads[i];
            EXPECT_EQ(has_header(heads[i], bearer), expected[i].token) << heads[i];
            // A request without the header must not carry the token in any other part of its head
            // either.
            if (!expected[i].token) EXPECT_EQ(heads[i].find(TOKEN), std::string::npos) << heads[i];
        }
    };

    // From the https mirror: redirected to another host, then to http, which is refused.
    served_->server().script({
        whole("vocab.json"),
        redirect(base("127.0.0.1") + "/elsewhere/merges.txt"),
        whole("merges.txt"),
        redirect(plain + "/plain/model.safetensors"),
    });
    // The redirected request to the other host goes without the token. The next file starts at the
    // first host again and so has it again. The redirect to http is refused before any request is
    // made, so there is no fifth head.
    expect_heads(run(), {{"GET /m/vocab.json ", true},
                         {"GET /m/merges.txt ", true},
                         {"GET /m/elsewhere/merges.txt ", false},
                         {"GET /m/model.safetensors ", true}});
    EXPECT_FALSE(seg_.download_status().finished);
    EXPECT_NE(seg_.download_status().error.value_or("").find("redirect from https to http refused"), std::string::npos);

    // From an http mirror: never.
    const EnvVar mirrors("ZORVA_SAM3_MIRRORS", plain + "/m");
    // Only one request is expected: vocab.json and merges.txt were put in place by the first run,
    // and only the file whose redirect was refused is still to be fetched.
    expect_heads(run(), {{"GET /m/model.safetensors ", false}});
    ASSERT_TRUE(seg_.download_status().finished) << seg_.download_status().error.value_or("");
    expect_model_in_place();

    for (const std::string& line : log.lines()) shown.push_back(line);
    // Makes sure that there are log lines to search; an empty capture would pass the loop below
    // without proving anything.
    EXPECT_FALSE(log.lines().empty());
    for (const std::string& text : shown) EXPECT_EQ(text.find(TOKEN), std::string::npos) << text;
}

// The segmenter's own file list and options: the model's published total, and only the
// built-in trust anchors, so the test server's certificate is refused.
TEST_F(ModelDownload, TheModelsOwnListAndTrust) {
    // A second segmenter with neither a file list nor a trusted authority set, so its own defaults
    // apply. The mirror variable still leads it to the test server.
    Segmenter own;
    own.model_dir = dir_.path() / "own";
    ASSERT_EQ(own.start_download(activity_), true);
    // Written out because ends() watches the fixture's segmenter and not this one.
    ASSERT_TRUE(zorva_test::wait_until([&] { return !own.download_status().running && activity_.list().empty(); }));
    const DownloadStatus status = own.download_status();
    // The total is known from the file list alone: the connection fails before any file is served.
    EXPECT_EQ(status.total, 3'442'375'059u);
    EXPECT_FALSE(status.finished);
    EXPECT_NE(status.error.value_or("").find("certificate verify failed"), std::string::npos)
        << status.error.value_or("no error");
    EXPECT_FALSE(status.cancelled);
    EXPECT_FALSE(fs::exists(*own.model_dir / "vocab.json"));
}

// A start can end without a download in two ways: with an error, or with a plain false when the
// model is already there. Neither may leave a running state, an activity row or a connection
// behind.
TEST_F(ModelDownload, RefusedStarts) {
    const zorva_test::TempDir installed;
    // One byte for each file is enough here: a folder with files of these names counts as
    // installed whatever they hold.
    for (const Served& f : FILES) zorva_test::write_text(installed.path() / f.name, "x");
    struct Case {
        const char* name;
        std::optional<fs::path> folder;
        std::optional<std::string> mirrors;  // ZORVA_SAM3_MIRRORS
        // A bool is the answer of a start that succeeds, a text is the message of one that fails.
        std::variant<bool, std::string> answer;
    };
    // The installed model is noticed before the mirrors are looked at, so a missing mirror is no
    // error there. A mirror text without any usable address gives the same message as no mirror at
    // all.
    const Case cases[] = {
        {"no_folder", std::nullopt, base(), std::string("no folder is set for the SAM 3 model")},
        {"installed", installed.path(), base(), false},
        {"installed_needs_no_mirror", installed.path(), std::nullopt, false},
        {"no_mirror", dir_.path() / "sam3", std::nullopt, NO_MIRRORS},
        {"only_unusable_mirrors", dir_.path() / "sam3", "ftp://x/m, not an address", NO_MIRRORS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvVar mirrors("ZORVA_SAM3_MIRRORS", c.mirrors);
        seg_.model_dir = c.folder;
        const auto got = seg_.start_download(activity_);
        if (const auto* started = std::get_if<bool>(&c.answer)) {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(*got, *started);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), std::get<std::string>(c.answer));
        }
        EXPECT_FALSE(seg_.download_status().running);
        EXPECT_TRUE(activity_.list().empty());
    }
    // Counted over all the cases: none of them may even connect to the server.
    EXPECT_EQ(served_->server().log().connections, 0);
}

TEST_F(ModelDownload, MirrorsInOrder) {
    const fs::path list = dir_.path() / "sam3-mirrors.txt";
    zorva_test::write_text(list, "# ours\nhttps://file-one/m/\nhttps://file-two/m\n");
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::optional<fs::path> file;
        std::vector<std::string> bases;
    };
    // Addresses from the variable come before those from the file. The byte \xff is not valid
    // UTF-8, so that variable is dropped as a whole, while the file's addresses still count.
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, {}},
        {"variable_first", "https://env-a/m https://env-b/m", list,
         {"https://env-a/m", "https://env-b/m", "https://file-one/m", "https://file-two/m"}},
        {"file_alone", std::nullopt, list, {"https://file-one/m", "https://file-two/m"}},
        {"a_variable_that_is_no_text_is_passed_over", std::string("https://env-\xff/m"), list,
         {"https://file-one/m", "https://file-two/m"}},
        {"a_missing_file_gives_nothing", "https://env-a/m", dir_.path() / "absent.txt", {"https://env-a/m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvVar mirrors("ZORVA_SAM3_MIRRORS", c.variable);
        seg_.mirrors_file = c.file;
        EXPECT_EQ(seg_.mirrors(), c.bases);
    }
}

}  // namespace

namespace {

// The model commands of a session over the same server: started, seen running, cancelled
// with what arrived kept.
TEST_F(ModelDownload, TheCommandsStartWatchAndCancelIt) {
    using nlohmann::json;
    // The session has a segmenter of its own, so the folder, files and authority are set again
    // here. The fixture's segmenter stays idle, and its mirror variable serves both.
    engine::Session s;
    s.segmenter.model_dir = dir_.path() / "sam3";
    s.segmenter.download_files = specs(true);
    s.segmenter.download_options.trust_pem = served_->ca_pem();
    served_->server().script({stalled("vocab.json", 1'000)});
    // Reads the download's state through the command, as a client would, and not from the
    // segmenter.
    const auto status = [&] {
        const auto r = s.execute("segment.model.status", json::object());
        EXPECT_TRUE(r);
        return r ? (*r)["download"] : json();
    };
    const auto started = s.execute("segment.model.download", {{"acknowledged", true}});
    ASSERT_TRUE(started) << started.error().message();
    // The command answers as soon as the download has started and does not wait for it to finish.
    EXPECT_EQ(*started, (json{{"started", true}, {"installed", false}, {"downloading", true}}));
    // Waiting for exactly 1,000 bytes before the cancel is what makes the size of the kept data
    // below predictable.
    ASSERT_TRUE(zorva_test::wait_until([&] { return status()["done"] == 1'000; }));
    const json running = status();
    EXPECT_EQ(running["running"], true);
    EXPECT_EQ(running["total"], TOTAL);
    EXPECT_EQ(running["file"], "vocab.json");

    EXPECT_EQ(*s.execute("segment.model.cancel", json::object()), (json{{"cancelled", true}}));
    // The cancel command returns before the thread has stopped, so the folder is measured only
    // once `running` is false.
    ASSERT_TRUE(zorva_test::wait_until([&] { return status()["running"] == false; }));
    EXPECT_EQ(status()["cancelled"], true);
    std::uint64_t kept = 0;
    // Adds up all files below the folder, so the check does not depend on the name a partial file
    // is kept under.
    for (const auto& entry : fs::recursive_directory_iterator(*s.segmenter.model_dir))
        if (entry.is_regular_file()) kept += entry.file_size();
    EXPECT_EQ(kept, 1'000u) << "what arrived stays for the next start";
    EXPECT_EQ(*s.execute("segment.model.cancel", json::object()), (json{{"cancelled", false}}));
}

}  // namespace
