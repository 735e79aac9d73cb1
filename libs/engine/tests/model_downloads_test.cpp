// The model download managers with a scripted transfer: starts and their refusals, discards,
// progress and the activity entry, failure texts, listings, installation outcomes and the drop.

#include <gtest/gtest.h>

#include "model_downloads_support.h"
#include "shared_tools.h"
#include "zorva/base/unicode.h"
#include "zorva/denoise_core/manifest/known.h"
#include "zorva/faces/known/known.h"

namespace {

namespace fs = std::filesystem;
namespace engine = zorva::engine;
namespace face_download = engine::face_download;
namespace model_download = engine::model_download;
using zorva::fetch::DownloadError;
using zorva_engine_test::eventually;
using zorva_engine_test::ScriptedTransfer;
using zorva_engine_test::TransferCall;
using zorva_engine_test::TransferResult;

// Has the form of a digest but does not match the text that succeed writes. Downloads still end as
// done with it, which shows that the manager leaves checking the content to the transfer.
const std::string DIGEST(64, 'c');

zorva::faces::known::Download face(const std::string& id, std::uint64_t size = 1000) {
    return {id, "https://models.example/m/" + id + ".onnx", id + ".onnx", DIGEST, size};
}

// Writes the staged file itself, as a real transfer would, so that tests can check what later
// happens to it on disk.
TransferResult succeed(TransferCall& call) {
    zorva_test::write_text(call.staged(), "model");
    return {};
}
TransferResult stop_cancelled(TransferCall&) { return std::unexpected(DownloadError::cancelled()); }
TransferResult fail_io(TransferCall&) { return std::unexpected(DownloadError::io("disk: full")); }
// Leaves a partial file behind, as an interrupted transfer does.
ScriptedTransfer::Step with_partial(ScriptedTransfer::Step then) {
    // The partial file is written before the wrapped step runs, so a held step leaves it on disk
    // for the test to see.
    return [then = std::move(then)](TransferCall& call) {
        zorva_test::write_text(call.partial(), "part");
        return then(call);
    };
}

// Member order matters: downloads_ is built from script_ and its transfers use the folder and
// activity list, so it comes last and is destroyed before them.
class FaceDownloads : public ::testing::Test {
protected:
    // Polls until the record of `id` is in the state named `word`.
    bool becomes(const std::string& id, std::string_view word) {
        return eventually([&] {
            const auto r = downloads_.record(id);
            return r && engine::downloads::word(r->get()) == word;
        });
    }
    // Polled, so that tests do not depend on whether the row goes before or after the state
    // changes.
    bool activity_empty() {
        return eventually([&] { return activity_.list().empty(); });
    }
    std::expected<void, zorva::base::ErrorCause> start(const std::string& id, std::uint64_t size = 1000) {
        return downloads_.start(face(id, size), dir_.path(), activity_, "Model " + id);
    }
    fs::path staging() const { return dir_.path() / ".downloads"; }

    zorva_test::TempDir dir_;
    engine::Activity activity_;
    ScriptedTransfer script_;
    face_download::Downloads downloads_{script_.transfer()};
};

TEST_F(FaceDownloads, TransferGetsTheFileItsFolderAndTheLimits) {
    script_.next(succeed);
    ASSERT_TRUE(start("m"));
    ASSERT_TRUE(becomes("m", "done"));
    ASSERT_TRUE(activity_empty());
    const auto finished = downloads_.finished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].id, "m");
    EXPECT_EQ(finished[0].path, staging() / "m.onnx");
    EXPECT_EQ(finished[0].sha256, DIGEST);
    EXPECT_TRUE(fs::is_directory(staging()));

    // Filled in on the transfer's side and read only once the record says done, when the step has
    // finished writing it.
    std::optional<TransferCall> seen;
    script_.next([&](TransferCall& call) {
        seen = call;
        return succeed(call);
    });
    ASSERT_TRUE(start("n", 777));
    ASSERT_TRUE(becomes("n", "done"));
    ASSERT_TRUE(seen);
    // The folder part of the address, without the file name, which travels separately in
    // file.name.
    EXPECT_EQ(seen->source, "https://models.example/m");
    EXPECT_EQ(seen->folder, staging());
    EXPECT_EQ(seen->file.name, "n.onnx");
    EXPECT_EQ(seen->file.size, 777u);
    // The expected size doubles as the upper limit, so both are 777 here.
    EXPECT_EQ(seen->file.max_bytes, 777u);
    EXPECT_EQ(seen->file.sha256, DIGEST);
    EXPECT_EQ(seen->options.connect_timeout, std::chrono::seconds(15));
    EXPECT_EQ(seen->options.read_timeout, std::chrono::seconds(30));
    EXPECT_EQ(seen->options.attempts, 3u);
    EXPECT_FALSE(seen->options.token_env.has_value());
}

TEST_F(FaceDownloads, SecondStartWhileRunningIsRefusedThenEveryEndingAllowsANewOne) {
    // Each ending is checked twice over: a second start is refused while the first is held, and a
    // new one is accepted once it has ended.
    const struct {
        const char* ending;
        ScriptedTransfer::Step step;
    } endings[] = {{"done", succeed}, {"failed", fail_io}, {"cancelled", stop_cancelled}};
    for (const auto& e : endings) {
        SCOPED_TRACE(e.ending);
        script_.next(script_.hold(e.step));
        ASSERT_TRUE(start("m"));
        // Kept to compare identity. A refused start must leave this very record in place, while an
        // accepted one must put a new record there, so that a raised cancel flag is not carried
        // over.
        const auto first = downloads_.record("m");
        EXPECT_EQ(start("m"), std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "that model is already downloading"}));
        EXPECT_EQ(downloads_.record("m"), first);
        EXPECT_TRUE(downloads_.running());
        first->cancel_flag()->store(true);  // lets the held step go on
        // The flag is raised in all three rounds, yet the first ends as done and the second as
        // failed: the transfer's result decides the ending, not the flag.
        ASSERT_TRUE(becomes("m", e.ending));
        ASSERT_TRUE(activity_empty());
        EXPECT_FALSE(downloads_.running());
        script_.next(succeed);
        ASSERT_TRUE(start("m"));
        EXPECT_NE(downloads_.record("m"), first);
        ASSERT_TRUE(becomes("m", "done"));
        ASSERT_TRUE(activity_empty());
    }
}

TEST_F(FaceDownloads, StartRefusedWhenTheStagingFolderCannotBeMade) {
    // A plain file stands where the model folder should be, so creating .downloads beneath it must
    // fail.
    zorva_test::write_text(dir_.path() / "file", "x");
    const auto got = downloads_.start(face("m"), dir_.path() / "file", activity_, "M");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with("could not create the download folder: ")) << got.error();
    // A refused start leaves nothing behind: no record, no activity row and no call to the
    // transfer.
    EXPECT_EQ(downloads_.record("m"), nullptr);
    EXPECT_TRUE(activity_.list().empty());
    EXPECT_EQ(script_.calls(), 0);
}

TEST_F(FaceDownloads, DiscardWhileRunningCancelsAndKeepsTheRecordUntilTheNextDiscard) {
    script_.next(with_partial(script_.hold(stop_cancelled)));
    ASSERT_TRUE(start("m"));
    // Without this wait the discard could come before the partial file exists, and the deletion
    // check below would prove nothing.
    ASSERT_TRUE(eventually([&] { return fs::exists(staging() / "m.onnx.part"); }));
    // On a running download, discard just raises the flag and returns true. The record stays so
    // that the ending can be stored in it; a second discard removes it, and a third finds nothing
    // and returns false.
    EXPECT_TRUE(downloads_.discard("m"));
    ASSERT_TRUE(becomes("m", "cancelled"));
    EXPECT_FALSE(fs::exists(staging() / "m.onnx.part"));
    // A cancelled download is left out of the snapshot although its record still exists.
    EXPECT_TRUE(downloads_.snapshot().empty());
    EXPECT_NE(downloads_.record("m"), nullptr);
    EXPECT_TRUE(downloads_.discard("m"));
    EXPECT_EQ(downloads_.record("m"), nullptr);
    EXPECT_FALSE(downloads_.discard("m"));
    EXPECT_FALSE(downloads_.discard("never"));
}

TEST_F(FaceDownloads, FailedTransferDeletesItsPartialFile) {
    script_.next(with_partial(fail_io));
    ASSERT_TRUE(start("m"));
    ASSERT_TRUE(becomes("m", "failed"));
    // The text of an io error is shown as it is, without the "could not download the model"
    // wording that failed attempts get.
    EXPECT_EQ(std::get<face_download::Failed>(downloads_.record("m")->get()).message, "disk: full");
    EXPECT_FALSE(fs::exists(staging() / "m.onnx.part"));
}

TEST_F(FaceDownloads, DiscardOfDoneDeletesTheStagedFile) {
    script_.next(succeed);
    ASSERT_TRUE(start("m"));
    ASSERT_TRUE(becomes("m", "done"));
    ASSERT_TRUE(fs::exists(staging() / "m.onnx"));
    // Once the download is done, a single discard removes both the record and the staged file.
    // staged_file_used, by contrast, keeps the file.
    EXPECT_TRUE(downloads_.discard("m"));
    EXPECT_FALSE(fs::exists(staging() / "m.onnx"));
    EXPECT_EQ(downloads_.record("m"), nullptr);
}

TEST_F(FaceDownloads, ProgressCappedAtTheSizeInStateAndActivityEntry) {
    std::atomic<bool> reported{false};
    // The second report exceeds the entry's size of 1000 and claims a total of 9999. The manager
    // caps the bytes, min(1500, 1000) = 1000, and keeps the entry's own total, so both the state
    // and the row read 1000 of 1000.
    script_.next([&](TransferCall& call) {
        (*call.progress)({"m.onnx", "https://models.example/m", 400, 0});
        (*call.progress)({"m.onnx", "https://models.example/m", 1500, 9999});
        // Set after both reports, so the test reads the state left by the last one. The step then
        // holds, which keeps the download running while the row is examined.
        reported = true;
        return script_.hold(stop_cancelled)(call);
    });
    ASSERT_TRUE(start("m"));
    ASSERT_TRUE(eventually([&] { return reported.load(); }));
    EXPECT_EQ(downloads_.record("m")->get(), (face_download::State{face_download::Running{1000, 1000}}));
    const auto rows = activity_.list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "download");
    EXPECT_EQ(rows[0].label, "Downloading model");
    EXPECT_EQ(rows[0].detail, "Model m");
    EXPECT_EQ(rows[0].unit, engine::Unit::bytes);
    EXPECT_EQ(rows[0].done, 1000u);
    EXPECT_EQ(rows[0].total, 1000u);
    EXPECT_TRUE(rows[0].cancellable);

    // The list's cancel button raises the flag the transfer reads.
    ASSERT_TRUE(activity_.cancel(rows[0].id));
    ASSERT_TRUE(becomes("m", "cancelled"));
    EXPECT_TRUE(activity_empty());
}

TEST_F(FaceDownloads, AStartShowsItsSizeBeforeAnyProgress) {
    script_.next(script_.hold(stop_cancelled));
    ASSERT_TRUE(start("m", 4321));
    // The held step reports no progress, so these numbers come from the start itself: zero bytes
    // done and the entry's size as the total.
    EXPECT_EQ(downloads_.record("m")->get(), (face_download::State{face_download::Running{0, 4321}}));
    const auto rows = activity_.list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].done, 0u);
    EXPECT_EQ(rows[0].total, 4321u);
    // Raises the flag that the held step waits for, so the download ends before the fixture is
    // torn down.
    downloads_.discard("m");
    ASSERT_TRUE(becomes("m", "cancelled"));
}

TEST_F(FaceDownloads, AnExceptionInTheTransferEndsFailedWithItsText) {
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // manager has to turn the exception into a failed state and still remove the activity row.
    script_.next([](TransferCall&) -> TransferResult { throw std::runtime_error("the transfer broke"); });
    ASSERT_TRUE(start("m"));
    ASSERT_TRUE(becomes("m", "failed"));
    EXPECT_EQ(std::get<face_download::Failed>(downloads_.record("m")->get()).message, "the transfer broke");
    EXPECT_TRUE(activity_empty());
}

TEST(DownloadFailureText, AttemptsJoinedAndCutAtThreeHundredCharacters) {
    const std::string tail = "): check the internet connection, or get the file from its page and add it yourself";
    // One character but two bytes in UTF-8, which tells a limit counted in characters from one
    // counted in bytes.
    const std::string e_acute = "\u00E9";
    std::string accented;
    for (int i = 0; i < 400; ++i) accented += e_acute;
    // The limit applies to the attempt texts after they are joined with "; ", not to each one. In
    // the third case 299 letters plus the accented one make 300 characters in 301 bytes, and "zz"
    // is dropped. In the last, 298 letters plus the separator reach 300, so "b" is dropped.
    const struct {
        std::vector<std::string> lines;
        std::string shown;  // the attempt texts as shown
    } cases[] = {
        {{"https://h/m.onnx: server error (HTTP 503)"}, "https://h/m.onnx: server error (HTTP 503)"},
        {{"a: x", "b: y", "c: z"}, "a: x; b: y; c: z"},
        {{std::string(299, 'a') + e_acute + "zz"}, std::string(299, 'a') + e_acute},
        {{accented}, accented.substr(0, 300 * e_acute.size())},
        {{std::string(298, 'a'), "b"}, std::string(298, 'a') + "; "},
    };
    for (const auto& c : cases) {
        const auto text = engine::downloads::failure_message(DownloadError::failed("m.onnx", c.lines));
        // The fixed wording before and after the attempts does not count towards the 300
        // characters, so it is always shown whole.
        EXPECT_EQ(text, "could not download the model (" + c.shown + tail);
        // A cut at 300 bytes would split the accented letter in the third case and leave invalid
        // UTF-8.
        EXPECT_TRUE(zorva::base::is_valid_utf8(text));
    }
    EXPECT_EQ(engine::downloads::failure_message(DownloadError::cancelled()), "the download was cancelled");
    EXPECT_EQ(engine::downloads::failure_message(DownloadError::invalid("invalid file size or SHA-256")),
              "invalid download: invalid file size or SHA-256");
}

TEST_F(FaceDownloads, OutcomesListingsAndInstalledFiles) {
    EXPECT_FALSE(downloads_.running());
    EXPECT_TRUE(downloads_.snapshot().empty());
    // set_outcome creates a record where there is none. The ids go in unsorted so that the
    // listings below show their own ordering.
    for (const char* id : {"b", "ab", "a"}) downloads_.set_outcome(id, face_download::Done{staging() / id, DIGEST});
    downloads_.set_outcome("c", face_download::Failed{"no"});
    downloads_.set_outcome("d", face_download::Cancelled{});
    // This record did not come from a start, so it has no activity entry.
    EXPECT_FALSE(downloads_.record("a")->has_entry());
    std::vector<std::string> ids;
    for (const auto& f : downloads_.finished()) ids.push_back(f.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "ab", "b"}));
    ids.clear();
    for (const auto& [id, state] : downloads_.snapshot()) ids.push_back(id);
    // The failed "c" is listed here though not in finished(), while the cancelled "d" is in
    // neither.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "ab", "b", "c"}));
    EXPECT_FALSE(downloads_.running());
    downloads_.set_outcome("e", face_download::Running{1, 2});
    EXPECT_TRUE(downloads_.running());
    downloads_.set_outcome("e", face_download::Failed{"no"});  // no drop wait for it

    // An outcome replaces the state of the record there.
    const auto b = downloads_.record("b");
    downloads_.set_outcome("b", face_download::Installed{});
    // The same record object must remain, so that those already holding it see the new state.
    EXPECT_EQ(downloads_.record("b"), b);
    EXPECT_EQ(b->get(), face_download::State{face_download::Installed{}});

    // The installed file's record goes, the file stays; doubled and trailing separators match.
    fs::create_directories(staging());
    zorva_test::write_text(staging() / "a", "model");
    downloads_.staged_file_used(dir_.path().string() + "//.downloads//a/");
    EXPECT_EQ(downloads_.record("a"), nullptr);
    // "ab" begins with the path just used, so this shows that whole paths are compared and not
    // prefixes.
    EXPECT_NE(downloads_.record("ab"), nullptr);
    EXPECT_TRUE(fs::exists(staging() / "a"));
    downloads_.staged_file_used(staging() / "b");  // Installed, not Done: kept
    EXPECT_NE(downloads_.record("b"), nullptr);
}

TEST(DenoiseDownloads, InstallingIsKeptByDiscardWithItsFlagRaised) {
    zorva_test::TempDir dir;
    engine::Activity activity;
    ScriptedTransfer script;
    std::optional<TransferCall> seen;
    script.next([&](TransferCall& call) {
        seen = call;
        return succeed(call);
    });
    model_download::Downloads downloads(script.transfer());
    // The file name is given separately and the address ends in a query, so the address must reach
    // the transfer whole and not be split as for face models.
    const zorva::denoise_core::known::Download record{"nind", "https://models.example/a/b/nind.onnx?x=1", "nind.onnx",
                                                       DIGEST, 55, std::nullopt};
    ASSERT_TRUE(downloads.start(record, dir.path(), activity, "NIND"));
    ASSERT_TRUE(eventually([&] { return !downloads.running(); }));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->source, "https://models.example/a/b/nind.onnx?x=1");
    EXPECT_EQ(seen->file.name, "nind.onnx");
    EXPECT_EQ(seen->file.size, 55u);
    ASSERT_EQ(downloads.finished().size(), 1u);

    downloads.set_outcome("nind", model_download::Installing{});
    EXPECT_TRUE(downloads.finished().empty());
    // During installation discard returns true and raises the flag but keeps the record, so the
    // outcome still has a place to go. Once the state is Installed, discard removes it.
    EXPECT_TRUE(downloads.discard("nind"));
    const auto kept = downloads.record("nind");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->cancel_flag()->load());
    EXPECT_EQ(kept->get(), model_download::State{model_download::Installing{}});
    downloads.set_outcome("nind", model_download::Installed{});
    EXPECT_TRUE(downloads.discard("nind"));
    EXPECT_EQ(downloads.record("nind"), nullptr);
}

TEST(ModelDownloadsDrop, ReturnsAfterAboutASecondWhenATransferIgnoresItsFlag) {
    zorva_test::TempDir dir;
    engine::Activity activity;
    ScriptedTransfer script;
    // The false makes the held step ignore the cancel flag; it waits for release() instead.
    script.next(script.hold(stop_cancelled, false));
    std::shared_ptr<face_download::Downloads::Shared> record;
    auto downloads = std::make_unique<face_download::Downloads>(script.transfer());
    ASSERT_TRUE(downloads->start(face("m"), dir.path(), activity, "M"));
    // Held by the test so that the state can still be read after the manager is gone.
    record = downloads->record("m");
    const auto since = std::chrono::steady_clock::now();
    // The destructor raises the flag and then waits about a second for the transfer before giving
    // up on it.
    downloads.reset();
    const auto waited = std::chrono::steady_clock::now() - since;
    // Slightly under a full second, to leave room for small timing differences.
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(record->cancel_flag()->load());
    // The thread still holds its record and row until its transfer ends.
    EXPECT_EQ(activity.list().size(), 1u);
    script.release();
    // Must come before the test returns: the transfer's thread still uses the activity list and
    // the script, which are locals here.
    ASSERT_TRUE(eventually([&] { return activity.list().empty(); }));
    // Even without its manager the thread stores the ending in the record it holds.
    EXPECT_EQ(record->get(), face_download::State{face_download::Cancelled{}});
}

TEST(ModelDownloadsSession, ASessionsFaceDownloadsUseTheGivenTransfer) {
    zorva_test::TempDir dir;
    ScriptedTransfer script;
    script.next(succeed);
    auto session = zorva_engine_test::session_with_transfer(script.transfer());
    ASSERT_TRUE(session.face_downloads.start(face("m"), dir.path(), session.activity, "M"));
    ASSERT_TRUE(eventually([&] { return !session.face_downloads.running(); }));
    // One call on the script shows that the session's manager used the transfer it was given.
    EXPECT_EQ(script.calls(), 1);
    EXPECT_EQ(session.face_downloads.finished().size(), 1u);
}

}  // namespace
