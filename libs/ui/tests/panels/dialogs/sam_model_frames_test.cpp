// The SAM 3 model dialog drawn by the host: its by-hand, offer, running, failed and installed
// states, read from the segmenter each frame, and a real download from the test server started
// from it, cancelled, resumed and followed by the mask that was waiting for the model.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/dialog_settle.h"
#include "engine_samples.h"
#include "fixtures/form_frames.h"
#include "https_server.h"
#include "served_folder.h"
#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/engine/models.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/panels/dialogs/sam_model.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
// Named apart from the helpers of the batch's other frame tests.
namespace sam_model_frames {

namespace fs = std::filesystem;
using nlohmann::json;
namespace kinds = state::dialogs;
using testing_support::FormFrames;

// These texts are compared with what the dialog draws, so a change of wording there has to be
// repeated here.
const std::string ABOUT = "Object and Describe masks use SAM 3, Meta's segmentation model. It isn't part of Kelvara "
                          "Zorva, and everything else works without it.";
const std::string LICENCE = "Licence: SAM License (Meta) — Meta's terms, not Kelvara Zorva's. Downloading it means "
                            "accepting them.";
const std::string BY_HAND = "This build can't download the model yet. To install it by hand, put model.safetensors, "
                            "vocab.json and merges.txt from Meta's facebook/sam3 in the folder above: Object and "
                            "Describe work as soon as they are there.";
const std::string INSTALLED = "The SAM 3 model is installed: Object and Describe masks are ready.";
const std::string KEEPS_GOING = "You can close this: the download continues, and resumes if interrupted.";

// The widgets whose presence depends on the dialog's state. Tests compare the ones present with an
// exact set, so an unwanted button fails as surely as a missing one; a new button has to be added
// here to be noticed.
const std::vector<std::string> IDS = {"link:samLicense", "button:samFolder", "progress:samDownload",
                                      "button:samCancel", "button:dialogOk", "button:dialogCancel"};

// A dialog opened on behalf of an Object mask, with no error yet. Confirming it once the model is
// installed sends mask.add with the kind "object" and selects that tool.
const kinds::SamModel WAITING_OBJECT{std::pair<std::string, std::string>{"object", "new"}, std::nullopt};

// The labels drawn in the last frame that start with `start`.
std::vector<std::string> labels_from(const FormFrames& f, std::string_view start) {
    // Returns copies, so the result stays usable after further frames replace the widgets.
    std::vector<std::string> out;
    for (const auto& w : f.app.kit().widgets())
        if (w.role == kit::Role::Label && w.label.starts_with(start)) out.push_back(w.label);
    return out;
}

// The text of the widget of `role` registered as `id`; empty when there is none.
std::string label_of(const FormFrames& f, std::string_view id, kit::Role role = kit::Role::Label) {
    // The registry knows names and places but not texts, while the kit's widgets have texts and no
    // name, so the two are joined by their top left corner. A widget at (100.25, 40) matches one
    // registered at (100, 40); one at (100.5, 40) doesn't, as the limit is strict.
    const NamedRect* r = f.find(id);
    if (!r) return {};
    for (const auto& w : f.app.kit().widgets())
        if (w.role == role && std::abs(w.rect.min.x - r->x) < 0.5f && std::abs(w.rect.min.y - r->y) < 0.5f)
            return w.label;
    return {};
}

// The button's text tells the dialog's state: "Download", "Try Again" or "Continue".
std::string ok_label(const FormFrames& f) { return label_of(f, "button:dialogOk", kit::Role::Button); }

// The window, resized by a body that changed, centred again.
void settle(FormFrames& f) {
    // It fits its content a frame or two late: two equal frames right after a change can
    // come before the move.
    for (int i = 0; i < 4; ++i) f.frame();
    // Not fatal: the test goes on, and a click that then misses is reported by the checks after
    // it.
    if (!testing_support::settle_dialog(f.app, [&] { f.frame(); })) ADD_FAILURE() << "the dialog kept moving";
}

// The model's surroundings for one test: the two environment variables, held for as long as this
// object lives, and a temporary folder. It is declared before FormFrames in each test, so the
// variables are in place when the app is built and outlast it.
struct Segment {
    explicit Segment(std::optional<std::string> mirrors) : mirrors_("ZORVA_SAM3_MIRRORS", std::move(mirrors)) {}
    samples::EnvVar remote_{"ZORVA_SAM3_REMOTE", std::nullopt};
    samples::EnvVar mirrors_;
    zorva_test::TempDir dir;
    // Named but not created; one test checks that the dialog's folder button makes it with its
    // parents.
    fs::path folder() const { return dir.path() / "models" / "sam3"; }
    // Must run before the dialog is opened. With mirrors_file cleared, no such file plays a part
    // in whether a download is offered.
    void use(FormFrames& f) const {
        auto& seg = f.app.session().segmenter;
        seg.model_dir = folder();
        seg.mirrors_file.reset();
    }
};

TEST(SamModelDialogFrames, WithoutASourceItTellsHowToInstallByHand) {
    struct Case {
        const char* name;
        bool folder;
        bool opener_fails;
    };
    for (const Case c : {Case{"with a folder", true, false}, Case{"opener refuses", true, true},
                         Case{"no folder", false, false}}) {
        SCOPED_TRACE(c.name);
        // No mirror and no remote, so there is no source to download from and the dialog can only
        // explain the install by hand.
        Segment seg(std::nullopt);
        FormFrames f;
        seg.use(f);
        // Taken away after use() has set it, which leaves the dialog without a folder to name or
        // to show.
        if (!c.folder) f.app.session().segmenter.model_dir.reset();
        std::vector<std::string> opened, links;
        f.app.services().open_with = [&](std::string_view path, std::string_view editor) -> std::expected<void, std::string> {
            if (c.opener_fails) return std::unexpected(std::string("no file manager answered"));
            // Path and editor are joined with a bar so that one comparison covers both:
            // "<folder>|" below means that no particular editor was asked for.
            opened.push_back(std::string(path) + "|" + std::string(editor));
            return {};
        };
        f.app.services().open_link = [&](std::string_view url) -> std::expected<void, std::string> {
            links.emplace_back(url);
            // Refuses after noting the address, so the test can see both that the link was
            // followed and that the refusal stays silent.
            return std::unexpected(std::string("no browser"));
        };
        f.open(WAITING_OBJECT);
        EXPECT_EQ(panels::dialogs::shown_title(f.app, *f.app.state().dialog), "Install the SAM 3 Model");
        for (const auto& text : {ABOUT, LICENCE, BY_HAND}) EXPECT_TRUE(f.shows_text(text)) << text;
        // Without a folder the expected text stops right after "saved in ".
        EXPECT_TRUE(f.shows_text("A one-time download of about 3.4 GB, saved in " +
                                 (c.folder ? seg.folder().string() : std::string())));
        const std::set<std::string> want = c.folder ? std::set<std::string>{"link:samLicense", "button:samFolder",
                                                                           "button:dialogCancel"}
                                                    : std::set<std::string>{"link:samLicense", "button:dialogCancel"};
        // The OK button is among IDS but not in the wanted set, so this also proves that there is
        // nothing to confirm.
        EXPECT_EQ(f.present(IDS), want) << "Close alone, no progress";
        EXPECT_TRUE(labels_from(f, "The download didn't work").empty());

        f.click("link:samLicense");
        EXPECT_EQ(links, std::vector<std::string>{std::string(engine::segment::MODEL_LICENSE_URL)});
        EXPECT_FALSE(f.app.state().runtime.toast) << "a licence page that didn't open says nothing";
        // The remaining checks press the folder button, which isn't drawn when there is no folder.
        if (!c.folder) continue;

        EXPECT_EQ(label_of(f, "button:samFolder", kit::Role::Button), "Show in File Manager");
        f.click("button:samFolder");
        // Checked before the two outcomes part: the folder is made even when the file manager then
        // refuses to open it.
        EXPECT_TRUE(fs::is_directory(seg.folder())) << "made with its parents, to put the files in";
        if (c.opener_fails) {
            ASSERT_TRUE(f.app.state().runtime.toast);
            EXPECT_EQ(f.app.state().runtime.toast->text, "no file manager answered");
        } else {
            EXPECT_EQ(opened, std::vector<std::string>{seg.folder().string() + "|"});
        }
        EXPECT_TRUE(f.app.state().dialog) << "the folder opens beside the dialog";
    }
}

TEST(SamModelDialogFrames, ARunningDownloadShowsItsProgressUntilItEnds) {
    struct Case {
        std::uint64_t done, total;
        // Sizes are shown in decimal gigabytes with two places: 1,250,000,000 bytes read 1.25, and
        // 862,328,000 read 0.86. 4,999,999 bytes are just under 0.005 and so read 0.00. With
        // nothing known yet the total is zero and the file name empty, which leaves the text
        // ending in a space.
        std::string file, shown;
    };
    // The engine's own record, written as its download thread writes it.
    for (const Case& c : {Case{1'250'000'000, engine::segment::MODEL_DOWNLOAD_BYTES, "model.safetensors",
                               "1.25 / 3.44 GB · model.safetensors"},
                          Case{0, 0, "", "0.00 / 0.00 GB · "}, Case{4'999'999, 862'328'000, "vocab.json",
                                                                  "0.00 / 0.86 GB · vocab.json"}}) {
        SCOPED_TRACE(c.shown);
        // Given so that a source exists. This test never presses OK, so it starts no download from
        // the address.
        Segment seg("https://127.0.0.1:9/m");
        FormFrames f;
        seg.use(f);
        // The shared record is filled in by the test, with no download thread behind it; the
        // dialog can't tell the difference because it just reads the record.
        auto& record = *f.app.session().segmenter.download.shared;
        record.running = true;
        record.done = c.done;
        record.total = c.total;
        record.text.file = c.file;
        f.open(WAITING_OBJECT);
        EXPECT_EQ(label_of(f, "progress:samDownload"), c.shown);
        EXPECT_TRUE(f.shows_text(KEEPS_GOING));
        EXPECT_FALSE(f.shows_text(BY_HAND));
        EXPECT_EQ(f.present(IDS), (std::set<std::string>{"link:samLicense", "progress:samDownload", "button:samCancel",
                                                          "button:dialogOk", "button:dialogCancel"}));
        EXPECT_EQ(ok_label(f), "Continue") << "the waiting mask can go on once the model is in";

        f.click("button:samCancel");
        // The button merely raises the flag. Ending the download is the thread's work, which the
        // test does itself in the next steps.
        EXPECT_TRUE(record.cancel->load()) << "the download's cancel flag";
        // The thread ends, leaving why.
        {
            // The text part is written under the lock, as a frame might be reading it. The reason
            // goes in before `running` is cleared, so a frame that finds the download stopped also
            // finds why.
            std::lock_guard hold(record.lock);
            record.text.error = "the download was cancelled";
        }
        record.running = false;
        for (int i = 0; i < 3; ++i) f.frame();
        EXPECT_FALSE(f.find("progress:samDownload"));
        EXPECT_TRUE(f.shows_text("The download didn't work: the download was cancelled"));
        // The same dialog, still open, has turned from progress back into the offer; its title
        // below changes with it.
        EXPECT_EQ(ok_label(f), "Try Again");
        EXPECT_EQ(panels::dialogs::shown_title(f.app, *f.app.state().dialog), "Download the SAM 3 Model?");
    }
}

TEST(SamModelDialogFrames, AFailedStartIsShownAndTheInstalledModelLetsTheMaskGoOn) {
    Segment seg("https://127.0.0.1:9/m");
    FormFrames f;
    seg.use(f);
    // The second member is an error from an earlier attempt to start. It is shown with the same
    // opening words as a download that failed midway.
    f.open(kinds::SamModel{WAITING_OBJECT.request, std::string("could not start the download: no threads")});
    EXPECT_TRUE(f.shows_text("The download didn't work: could not start the download: no threads"));
    EXPECT_FALSE(f.shows_text(BY_HAND));
    EXPECT_EQ(ok_label(f), "Try Again");

    // The files put in place by hand while the dialog is open.
    fs::create_directories(seg.folder());
    // One byte in each file will do: the dialog goes by the three files being there and not by
    // their size or content.
    for (const char* name : {"model.safetensors", "vocab.json", "merges.txt"}) zorva_test::write_text(seg.folder() / name, "x");
    // The body has just become much shorter, so the window moves; it must be at rest before its
    // buttons are clicked.
    settle(f);
    EXPECT_TRUE(f.shows_text(INSTALLED));
    EXPECT_FALSE(f.shows_text(ABOUT));
    EXPECT_EQ(f.present(IDS), (std::set<std::string>{"button:dialogOk", "button:dialogCancel"}));
    EXPECT_EQ(ok_label(f), "Continue");

    // A mask that can't start says why in the dialog, which stays for another try.
    bool refuse = true;
    // Returning nullopt gives no answer of its own and leaves the command to its normal course.
    // `refuse` is captured by reference, so changing it below lets the next attempt through
    // without a new callback.
    testing_support::answer_commands(f.app, [&](std::string_view id, const json&) -> testing_support::CommandAnswer {
        if (id != "mask.add" || !refuse) return std::nullopt;
        return std::unexpected(CommandError("the photo takes no more masks"));
    });
    f.click("button:dialogOk");
    // Fatal, because the checks that follow need the dialog to be open.
    ASSERT_TRUE(f.app.state().dialog);
    EXPECT_TRUE(f.shows_text("the photo takes no more masks"));
    EXPECT_TRUE(f.shows_text(INSTALLED));
    EXPECT_FALSE(f.app.state().runtime.toast) << "shown in the dialog, not as a toast";
    refuse = false;
    // Cleared so that the count of mask.add below covers the second attempt alone.
    f.sent.clear();
    settle(f);
    f.click("button:dialogOk");
    // The text after << is evaluated only if the check fails, that is, when there is a dialog to
    // read the error from.
    EXPECT_FALSE(f.app.state().dialog) << f.app.state().dialog->as<kinds::SamModel>()->error.value_or("");
    std::vector<json> adds;
    for (const auto& [id, params] : f.sent)
        if (id == "mask.add") adds.push_back(zorva::json::parse_text(params));
    // Comparing the whole list also shows that the command was sent once and with no parameter
    // besides the kind.
    EXPECT_EQ(adds, (std::vector<json>{json{{"kind", "object"}}})) << "the mask that waited for the model";
    EXPECT_EQ(f.app.state().tool, "object");
}

// Each case sets up the state that a download would leave and draws the app, with the dialog open
// or shut. No thread runs; what is tested is the step that notices the end and picks a toast.
TEST(SamModelDialogFrames, ADownloadStartedHereToastsHowItEndedOnlyOutsideTheDialog) {
    struct Case {
        const char* name;
        bool running, dialog_open, installed;
        std::optional<std::string> error;
        bool cancelled;
        std::optional<std::string> toast;
        // How long the toast stays, counted from the app's input time; it isn't looked at in the
        // cases without a toast.
        double seconds;
    };
    const std::string installed = INSTALLED;
    for (const Case& c : {
             Case{"failed", false, false, false, "no network", false, "The SAM 3 download failed: no network", 6},
             Case{"stopped", false, false, false, "the download was cancelled", true,
                  "SAM 3 download stopped: it resumes where it left off next time.", 1.4},
             Case{"installed", false, false, true, std::nullopt, false, installed, 6},
             Case{"the dialog shows it itself", false, true, false, "no network", false, std::nullopt, 0},
             Case{"still running", true, false, false, std::nullopt, false, std::nullopt, 0},
         }) {
        SCOPED_TRACE(c.name);
        Segment seg("https://127.0.0.1:9/m");
        FormFrames f;
        seg.use(f);
        if (c.installed) {
            fs::create_directories(seg.folder());
            for (const char* name : {"model.safetensors", "vocab.json", "merges.txt"})
                zorva_test::write_text(seg.folder() / name, "x");
        }
        auto& record = *f.app.session().segmenter.download.shared;
        record.running = c.running;
        record.text.error = c.error;
        record.text.cancelled = c.cancelled;
        // Emptied first, so that a toast found afterwards comes from the frames drawn below.
        f.app.state().runtime.toast.reset();
        // Pressing Download sets this mark, as the test of a real download checks; here it is set
        // by hand.
        f.app.state().runtime.sam_download_started = true;
        // With the dialog closed, a single frame has to be enough to notice the end and put up the
        // toast.
        if (c.dialog_open)
            f.open(WAITING_OBJECT);
        else
            f.frame();
        // Cleared in every case where the download has stopped, including the one where the open
        // dialog shows the error and no toast appears. Otherwise the same end could be announced
        // again later.
        EXPECT_EQ(f.app.state().runtime.sam_download_started, c.running) << "kept until the download stops";
        const auto& toast = f.app.state().runtime.toast;
        // An absent toast becomes nullopt, so one comparison checks both the wording and that
        // there is none.
        EXPECT_EQ(toast ? std::optional(toast->text) : std::nullopt, c.toast);
        // The margin leaves room for the input time moving on a little after the toast was made.
        if (toast) EXPECT_NEAR(toast->until - f.app.input_time(), c.seconds, 0.15);
        // The "still running" case has no thread that would clear this, so it is done by hand
        // before the app is torn down.
        record.running = false;
    }
}

// Bytes that differ at every offset.
std::string content(std::size_t n, unsigned seed) {
    std::string out(n, '\0');
    // With seed 1 the bytes begin 1, 132, 7. The step of 131 alone would repeat every 256 bytes;
    // adding i / 977 shifts the pattern by one after each 977, so a part joined at the wrong
    // offset is likely to show when the files are compared.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 977 + seed) & 0xFF);
    return out;
}

TEST(SamModelDialogFrames, TheDownloadRunsFromTheDialogOnlyWhenAsked) {
    zorva_test::ServedFolder served;
    ASSERT_TRUE(served.running());
    ASSERT_NE(served.port(), 0);
    zorva_test::TestServer& server = served.server();
    // The order matters: vocab.json comes first and so gets the scripted answer below, which is
    // cut to its size.
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"vocab.json", 3'000}, {"merges.txt", 2'000}, {"model.safetensors", 60'000}};
    std::vector<zorva::fetch::FileSpec> specs;
    unsigned seed = 1;
    for (const auto& [name, size] : files) {
        // Written before the digest is taken from it. The seed grows with each file, so no two
        // have the same content.
        zorva_test::write_text(served.folder() / name, content(size, seed++));
        // With its digest: a partial file is kept, and asked for from where it stopped.
        specs.push_back({name, size, size, zorva::fetch::sha256_file(served.folder() / name).value()});
    }
    // The first answer stops after 1000 bytes and holds the line: the download runs until cancelled.
    server.script({{"HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n",
                    zorva_test::read_text(served.folder() / "vocab.json").substr(0, 1000), {}, {}, 0, std::nullopt,
                    "stall"}});

    Segment seg("https://localhost:" + std::to_string(served.port()) + "/m");
    FormFrames f;
    seg.use(f);
    auto& segmenter = f.app.session().segmenter;
    segmenter.download_files = specs;
    segmenter.download_options.trust_pem = served.ca_pem();
    f.open(WAITING_OBJECT);
    EXPECT_EQ(panels::dialogs::shown_title(f.app, *f.app.state().dialog), "Download the SAM 3 Model?");
    EXPECT_EQ(ok_label(f), "Download");
    EXPECT_EQ(label_of(f, "button:dialogCancel", kit::Role::Button), "Not Now");
    // Checked while the offer is already on screen, so drawing the dialog is shown to make no
    // request.
    EXPECT_EQ(server.log().connections, 0) << "nothing is asked of a mirror before the user agrees";

    settle(f);
    f.click("button:dialogOk");
    ASSERT_TRUE(f.app.state().dialog) << "open, to show the progress";
    EXPECT_TRUE(f.app.state().runtime.sam_download_started);
    // The download runs on its own thread, so frames are drawn until its state is visible. The
    // label can't tell 0 bytes from 1000, as both read 0.00 GB; the byte count shows that the
    // partial answer has arrived.
    ASSERT_TRUE(zorva_test::wait_until([&] {
        f.frame();
        return label_of(f, "progress:samDownload") == "0.00 / 0.00 GB · vocab.json" &&
               segmenter.download_status().done == 1000;
    })) << label_of(f, "progress:samDownload");
    settle(f);
    f.click("button:samCancel");
    // Cancelling takes effect when the thread sees the flag, some frames later, so the failure
    // text is waited for.
    ASSERT_TRUE(zorva_test::wait_until([&] {
        f.frame();
        return !labels_from(f, "The download didn't work: ").empty();
    }));
    EXPECT_FALSE(f.find("progress:samDownload"));
    EXPECT_EQ(ok_label(f), "Try Again");
    settle(f);

    // Again: the rest of the first file, then the others, from the served folder.
    f.click("button:dialogOk");
    ASSERT_TRUE(zorva_test::wait_until([&] {
        f.frame();
        return f.shows_text(INSTALLED);
    })) << zorva::json::to_value(segmenter.download_status()).dump();
    // Equal content shows that the kept 1000 bytes and the resumed rest were joined correctly, and
    // that the later files came whole.
    for (const auto& [name, size] : files)
        EXPECT_EQ(zorva_test::read_text(seg.folder() / name), zorva_test::read_text(served.folder() / name)) << name;
    const auto heads = server.log().heads;
    // Fatal, since the next line reads the second entry.
    ASSERT_GE(heads.size(), 2u);
    // The first request is the stalled one; the second is the retry. Bytes 0 to 999 are on disk,
    // so it has to ask from 1000 on.
    EXPECT_NE(heads[1].find("\r\nRange: bytes=1000-"), std::string::npos) << heads[1];

    EXPECT_EQ(ok_label(f), "Continue");
    settle(f);
    f.click("button:dialogOk");
    EXPECT_FALSE(f.app.state().dialog);
    EXPECT_EQ(f.app.state().tool, "object") << "the waiting Object mask started";
}

}  // namespace sam_model_frames
}  // namespace zorva::ui
