// The model download managers with the real downloader against the scripted HTTPS test
// server on loopback, trusting only its test authority.

#include <gtest/gtest.h>

#include "https_server.h"
#include "served_folder.h"
#include "model_downloads_support.h"
#include "shared_tools.h"
#include "zorva/denoise_core/manifest/known.h"
#include "zorva/faces/known/known.h"

namespace {

namespace fs = std::filesystem;
namespace engine = zorva::engine;
namespace face_download = engine::face_download;
using zorva_engine_test::eventually;
using zorva_test::Reply;

// Larger than both the 100,000-byte cut and the 20,000-byte stalled body scripted below, so each
// of those replies stops part way.
constexpr std::size_t SIZE = 300'000;

// Gets the digest from the system tool, independently of the downloader's own check. The tool
// prints 64 hexadecimal digits ahead of the file name, hence the substr. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
std::string sha256sum(const fs::path& file) {
    zorva_test::require_tool("sha256sum");
    const auto r = zorva_test::run("sha256sum " + zorva_test::shell_quote(file), zorva_test::Stderr::dropped);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output.substr(0, 64);
}

// The server, its folder and the digest are shared by the suite, while each test gets its own
// folder, activity list and manager. downloads_ is declared last so that it is destroyed first,
// while the list and folder its transfers use still exist.
class ServedModelDownloads : public zorva_test::ServedSuite {
protected:
    static void SetUpTestSuite() {
        ServedSuite::SetUpTestSuite();
        std::string bytes(SIZE, '\0');
        // 131 is odd, so the first term repeats every 256 bytes, and i / 977 shifts that pattern
        // by one every 977 bytes. Byte 977 is 244 instead of 243, for example. A resumed part
        // joined at a wrong offset therefore changes the digest.
        for (std::size_t i = 0; i < SIZE; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
        zorva_test::write_text(served_->folder() / "model.onnx", bytes);
        digest_ = sha256sum(served_->folder() / "model.onnx");
    }

    static std::string address() { return served_->url("model.onnx"); }
    // The default argument is evaluated at each call, so it reads the digest that the suite setup
    // stored.
    static zorva::faces::known::Download entry(std::string digest = digest_) {
        return {"test-model", address(), "model.onnx", std::move(digest), SIZE};
    }
    // A missing record counts as not there yet, so polling goes on until the time allowed by
    // eventually runs out.
    bool becomes(std::string_view word) {
        return eventually([&] {
            const auto r = downloads_.record("test-model");
            return r && engine::downloads::word(r->get()) == word;
        });
    }
    // Dereferences the record unchecked, so call it only after a start was accepted. The state is
    // copied into a local first, which keeps the pointer from get_if valid.
    std::string failure() const {
        const auto state = downloads_.record("test-model")->get();
        const auto* f = std::get_if<face_download::Failed>(&state);
        return f ? f->message : "not failed";
    }
    fs::path staged() const { return dir_.path() / ".downloads" / "model.onnx"; }
    // is_empty throws when the folder does not exist, so a start must have created it before this
    // is called.
    bool staging_empty() const { return fs::is_empty(dir_.path() / ".downloads"); }

    static inline std::string digest_;

    zorva_test::TempDir dir_;
    engine::Activity activity_;
    face_download::Downloads downloads_{zorva_engine_test::anchored_face_transfer(served_->ca_pem())};
};

TEST_F(ServedModelDownloads, RunningThenDoneWithTheVerifiedFile) {
    ASSERT_TRUE(downloads_.start(entry(), dir_.path(), activity_, "Test model"));
    EXPECT_TRUE(std::holds_alternative<face_download::Running>(downloads_.record("test-model")->get()));
    ASSERT_TRUE(becomes("done"));
    EXPECT_EQ(sha256sum(staged()), digest_);
    const auto log = served_->server().log();
    ASSERT_EQ(log.heads.size(), 1u);
    // The manager splits the file name off a face model's address and the transfer joins it on
    // again; the request path shows that the two halves still make the same address.
    EXPECT_TRUE(log.heads[0].starts_with("GET /m/model.onnx HTTP/1.1\r\n")) << log.heads[0];
    EXPECT_TRUE(eventually([&] { return activity_.list().empty(); }));
}

TEST_F(ServedModelDownloads, ACutTransferIsResumed) {
    // Promises 300,000 bytes but breaks the connection after 100,000.
    served_->server().script({Reply{.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(SIZE) + "\r\n\r\n",
                           .file = served_->folder() / "model.onnx",
                           .cut = 100'000,
                           .end = "unclean"}});
    ASSERT_TRUE(downloads_.start(entry(), dir_.path(), activity_, "Test model"));
    ASSERT_TRUE(becomes("done")) << failure();
    EXPECT_EQ(sha256sum(staged()), digest_);
    const auto log = served_->server().log();
    ASSERT_EQ(log.heads.size(), 2u);
    // Bytes 0 to 99,999 are already on disk, so the second request starts at 100000 and leaves the
    // end open.
    EXPECT_NE(log.heads[1].find("Range: bytes=100000-"), std::string::npos) << log.heads[1];
}

TEST_F(ServedModelDownloads, AWrongDigestFailsAndLeavesNoFile) {
    // Well-formed as a digest, so the failure comes from comparing the content and not from the
    // format check in the next test.
    ASSERT_TRUE(downloads_.start(entry(std::string(64, '0')), dir_.path(), activity_, "Test model"));
    ASSERT_TRUE(becomes("failed"));
    EXPECT_TRUE(failure().starts_with("could not download the model (")) << failure();
    EXPECT_TRUE(failure().ends_with("): check the internet connection, or get the file from its page and add it yourself"));
    EXPECT_TRUE(staging_empty());
}

TEST_F(ServedModelDownloads, ADigestThatIsNotHexadecimalFailsBeforeAnyRequest) {
    // Upper case, a wrong length and an empty text are each refused. The start itself succeeds and
    // the refusal arrives as a failed record, which the next pass may replace under the same id.
    for (const std::string& digest : {std::string(64, 'A'), std::string("abc"), std::string()}) {
        SCOPED_TRACE(digest);
        ASSERT_TRUE(downloads_.start(entry(digest), dir_.path(), activity_, "Test model"));
        ASSERT_TRUE(becomes("failed"));
        EXPECT_EQ(failure(), "invalid download: invalid file size or SHA-256");
    }
    EXPECT_EQ(served_->server().log().connections, 0);
}

TEST_F(ServedModelDownloads, CancelFromTheActivityListStopsAStalledTransfer) {
    // The first bytes, then silence with the connection held open.
    const std::string first = zorva_test::read_text(served_->folder() / "model.onnx").substr(0, 20'000);
    served_->server().script({Reply{.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(SIZE) + "\r\n\r\n",
                           .body = first,
                           .end = "stall"}});
    ASSERT_TRUE(downloads_.start(entry(), dir_.path(), activity_, "Test model"));
    // Waits for the first bytes, so that the cancel hits a transfer already under way.
    ASSERT_TRUE(eventually([&] {
        const auto state = downloads_.record("test-model")->get();
        const auto* r = std::get_if<face_download::Running>(&state);
        return r && r->bytes > 0;
    }));
    const auto rows = activity_.list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GT(rows[0].done, 0u);
    EXPECT_EQ(rows[0].total, SIZE);
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(activity_.cancel(rows[0].id));
    ASSERT_TRUE(becomes("cancelled"));
    // Well under the 30-second read timeout the manager passes, so the ending must come from the
    // raised flag and not from the silent connection timing out.
    EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::seconds(1));
    EXPECT_TRUE(staging_empty());
}

TEST_F(ServedModelDownloads, AStagedFileAlreadyVerifiedIsDoneWithoutARequest) {
    // No start has run yet, so the test has to make the staging folder itself.
    fs::create_directories(staged().parent_path());
    fs::copy_file(served_->folder() / "model.onnx", staged());
    ASSERT_TRUE(downloads_.start(entry(), dir_.path(), activity_, "Test model"));
    ASSERT_TRUE(becomes("done"));
    EXPECT_EQ(served_->server().log().connections, 0);
}

TEST_F(ServedModelDownloads, DenoiseModelsComeFromTheirFullAddress) {
    engine::model_download::Downloads denoise(zorva_engine_test::anchored_denoise_transfer(served_->ca_pem()));
    // The query must reach the server unchanged: denoise records pass their whole address on,
    // where face records are split into folder and name.
    const zorva::denoise_core::known::Download record{"nind", address() + "?rev=1", "model.onnx", digest_, SIZE,
                                                       std::nullopt};
    ASSERT_TRUE(denoise.start(record, dir_.path(), activity_, "NIND"));
    // This turns true for a failure too; the finished() check that follows is what proves success.
    ASSERT_TRUE(eventually([&] { return !denoise.running(); }));
    ASSERT_EQ(denoise.finished().size(), 1u);
    EXPECT_EQ(sha256sum(staged()), digest_);
    const auto log = served_->server().log();
    ASSERT_EQ(log.heads.size(), 1u);
    EXPECT_TRUE(log.heads[0].starts_with("GET /m/model.onnx?rev=1 HTTP/1.1\r\n")) << log.heads[0];
}

}  // namespace
