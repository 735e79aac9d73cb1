// Exporting raw photos with a Denoise amount: the picture made on the export's worker or found
// current, photos that cannot be denoised exported without, the refusals before rendering, and
// an export beside the queue's job on one photo. The model is a stand-in whose picture is the
// photo's mosaic, demosaiced nearest-neighbour and brightened, so that its share is seen.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "denoise_stand_in.h"
#include "engine_samples.h"
#include "export_photos.h"
#include "export_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/denoise/export_step.h"
#include "zorva/engine/denoise/make.h"
#include "zorva/engine/denoise/queue.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::DenoiseFacts;
using zorva::engine::DenoiseWork;

namespace denoise_export {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
namespace ex = zorva::engine::export_;
namespace product = zorva::denoise_core::product;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;
using zorva::catalog::model::PhotoId;

// Drives photos through prepare_batch and PreparedExport::run with a fake model and counting hooks
// in the session. Preparing may refuse a photo but makes no picture; run makes it or finds it
// current, so a test can look at the disk between the two steps. Results are judged by the
// exported bytes, the without_denoise flag, the picture file and the counts of model loads and raw
// reads. The last test needs no session and checks how a maker's result turns into an export's
// answer. The 16-bit PNG with a long edge of 32 keeps renders small and fine enough to compare.
constexpr const char* PNG = R"({"format":"png","bitDepth":16,"longEdge":32})";

// The hooks put into the session capture shared pointers by value and not the fixture itself, so
// the counters can be read by a test while an export thread raises them. SetUp may be called again
// within a test: it opens the library and installs the hooks anew but doesn't reset the counters.
class DenoisedExport : public testing::Test {
protected:
    zorva_test::TempDir tmp;
    // Kept apart from the photos' folder, so that a test can remove or change models without
    // touching a raw file.
    zorva_test::TempDir models;
    samples::LibraryDir library;
    // Declared after the library folder, so it is destroyed before it: members go in reverse
    // order.
    zorva::engine::Session session = zorva::engine::Session().with_fs();
    std::shared_ptr<denoise_stand_in::FakeModel> model = std::make_shared<denoise_stand_in::FakeModel>();
    // Atomic because exports and the queue's job may run on threads of their own.
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    // Called inside each read of a raw file through the media cache's reader.
    std::shared_ptr<std::function<void()>> during_read = std::make_shared<std::function<void()>>();

    void SetUp() override {
        library.open(session);
        // Makes the denoised picture brighter than the plain render, so the mean of an export
        // shows how much of it was mixed in.
        model->tiles->gain = 2;
        choose_model();
        // Hands out the one shared model each time and counts the call, so loads tells whether a
        // model was asked for again.
        session.denoise.loader = std::make_shared<const dn::Loader>(
            [model = model, loads = loads](const fs::path&, const dn::DenoiserManifest&)
                -> std::expected<std::shared_ptr<dn::Model>, ErrorCause> {
                ++*loads;
                return model;
            });
        session.media.file_reader = std::make_shared<const zorva::engine::files::FileReader>(
            zorva::engine::files::FileReader{[reads = reads, during = during_read](const std::string& path) {
                // Counted before the hook runs, so a hook that looks at reads already sees the
                // read it is in. The test of the hook guards against the default empty function,
                // whose call would throw.
                ++*reads;
                if (*during) (*during)();
                return zorva::engine::files::read_photo(path);
            }});
    }

    // "m1" installed and chosen; its file is never read by the stand-in loader.
    void choose_model() {
        // The folder name, the "id" in the JSON and the model in the settings are all "m1"; they
        // have to be changed together.
        const fs::path folder = models / "m1";
        fs::create_directories(folder);
        std::ofstream(folder / "model.onnx") << "stand-in";
        std::ofstream(folder / "denoise-model.json")
            << R"({"id": "m1", "name": "Model", "version": "1", "domain": "bayerToRgb", "tile": 64, "overlap": 16, "gain": {"kind": "none"}})";
        // A failed ASSERT in a helper leaves just the helper. SetUp and the test body would go on,
        // without models_dir set.
        ASSERT_TRUE(dn::write_settings(models.path(), dn::Settings{.model = "m1"}));
        session.denoise.models_dir = models.path();
    }

    // Sets the amount on a copy of the photo's settings and wraps that copy again before the photo
    // enters the library, so the photo is never there without its amount.
    PhotoId add(std::uint64_t id, const fs::path& file, double denoise) {
        auto photo = export_photos::photo_of(session, id, file);
        auto doc = *photo.develop;
        doc.enhance().denoise = denoise;
        photo.develop = zorva::catalog::model::SharedSettings(doc);
        samples::add(session, std::move(photo));
        return PhotoId{id};
    }
    PhotoId add_raw(std::uint64_t id, const std::vector<std::uint8_t>& dng, double denoise) {
        // The error texts expected further down begin with this name, as in "photo1.dng: ...".
        const fs::path file = tmp / ("photo" + std::to_string(id) + ".dng");
        zorva_test::write_file(file, dng);
        return add(id, file, denoise);
    }
    // For a photo already in the library: the change goes through DevelopEdits as an edit, unlike
    // add, which sets the amount beforehand.
    void set_denoise(PhotoId id, double denoise) {
        auto doc = *session.library.catalog.photo(id)->develop;
        doc.enhance().denoise = denoise;
        ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(id, doc, "Denoise"));
    }

    std::expected<std::vector<ex::PreparedExport>, ErrorCause> prepare(PhotoId id, const char* params = PNG) {
        return ex::prepare_batch(session, std::vector{id}, ex::ExportOptions::from_json(samples::params(params)));
    }
    // An error from preparing is passed on as it is, so a caller sees one kind of result for both
    // steps. A batch of one photo has its export at index 0.
    std::expected<ex::Exported, ErrorCause> run_one(PhotoId id) {
        auto batch = prepare(id);
        if (!batch) return std::unexpected(batch.error());
        return (*batch)[0].run();
    }
    // The picture's path and key under the chosen model.
    std::pair<fs::path, std::string> product_of(PhotoId id) const {
        const auto job = DenoiseFacts{session}.job_spec(*session.library.catalog.find_photo(id), 1);
        return {job->product, job->key};
    }
};

// The mean green of an exported 16-bit PNG.
double mean_green(const ex::Exported& out) {
    const auto decoded = zorva::codecs::decode(out.bytes, {});
    // EXPECT and a plain return, because ASSERT can't be used in a function that returns a number.
    // The 0 only ends the helper; the test has failed by then.
    EXPECT_TRUE(decoded);
    if (!decoded) return 0;
    double sum = 0;
    for (std::uint32_t y = 0; y < decoded->height; ++y)
        for (std::uint32_t x = 0; x < decoded->width; ++x) sum += decoded->rgb(x, y).g;
    // The width is made a double before it is multiplied, so the pixel count can't overflow 32
    // bits.
    return sum / (static_cast<double>(decoded->width) * decoded->height);
}

TEST_F(DenoisedExport, ARawWithAnAmountExportsWithItsPictureMadeOnTheWorker) {
    const PhotoId photo = add_raw(1, denoise_stand_in::flat_dng(zorva::raw::Cfa::bayer_static("RGGB")), 50);
    // A picture of another model's key for the photo leaves the index when the export is prepared.
    session.library.sources.denoise_index.specs[photo] = {"/elsewhere/stale.bndn", "stale", {}};

    auto batch = prepare(photo);
    ASSERT_TRUE(batch) << batch.error();
    // The path and key of the old entry belong to another picture, so preparing has to drop it
    // rather than let the render use it.
    EXPECT_FALSE(session.library.sources.denoise_index.spec(photo));
    const auto [made, key] = product_of(photo);
    EXPECT_FALSE(fs::exists(made)) << "made by the export's worker, not while preparing";
    const auto half = (*batch)[0].run();
    ASSERT_TRUE(half) << half.error();
    EXPECT_FALSE(half->without_denoise);
    EXPECT_TRUE(product::is_current(made, key));
    // One read and one load are the whole cost of making the picture. The checks after the later
    // exports rely on this count.
    EXPECT_EQ(reads->load(), 1);
    EXPECT_EQ(loads->load(), 1);
    // The export makes the picture itself and leaves no job behind in the session's queue.
    EXPECT_TRUE(session.denoise.queue.empty());
    EXPECT_FALSE(session.denoise.running);

    // Current now: the next export finds it without reading the raw file for denoise.
    const auto again = run_one(photo);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(reads->load(), 1);
    // Rendering from the picture found on disk must match the export that had just made it.
    EXPECT_NEAR(mean_green(*again), mean_green(*half), 1e-6);

    // The brighter picture's share follows the amount.
    set_denoise(photo, 0);
    // At 0 the render has no share of the picture, at 100 the largest. The means must rise from 0
    // through 50 to 100 by more than 0.01 each time, well above rounding in a 16-bit file.
    const auto none = run_one(photo);
    set_denoise(photo, 100);
    const auto whole = run_one(photo);
    ASSERT_TRUE(none && whole);
    EXPECT_LT(mean_green(*none) + 0.01, mean_green(*half));
    EXPECT_LT(mean_green(*half) + 0.01, mean_green(*whole));
    // Still the one read from the first export: a changed amount alters the mix but must not make
    // the picture again.
    EXPECT_EQ(reads->load(), 1);
}

// The report's flag tells which files were rendered without the Denoise they asked for.
TEST_F(DenoisedExport, PhotosThatCannotBeDenoisedExportWithoutAndSaySo) {
    // The last field is true where an amount was asked for and couldn't be met. A Bayer file with
    // the amount at 0 asked for nothing, so it is exported with the flag false.
    const struct {
        const char* name;
        std::vector<std::uint8_t> dng;
        double denoise;
        bool without;
    } cases[] = {
        {"X-Trans", denoise_stand_in::flat_dng(zorva::raw::Cfa::xtrans()), 50, true},
        {"three samples per pixel", denoise_stand_in::flat_dng(std::nullopt, 3), 50, true},
        {"Bayer with Denoise off", denoise_stand_in::flat_dng(zorva::raw::Cfa::bayer_static("RGGB")), 0, false},
    };
    std::uint64_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case gives it its own raw file and its own output folder.
        const PhotoId photo = add_raw(++id, c.dng, c.denoise);
        const auto out = run_one(photo);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->without_denoise, c.without);
        EXPECT_FALSE(fs::exists(product_of(photo).first));
        // The same photo goes through the batch path as well, as its report is built separately
        // from the flag on a single export.
        const auto entries = ex::export_batch(session, std::vector{photo}, ex::ExportOptions::from_json(samples::params(PNG)),
                                              ex::Destination{(tmp / "out" / std::to_string(id)).string(), std::nullopt},
                                              ex::file_writer(), ex::path_exists);
        ASSERT_TRUE(entries) << entries.error();
        ASSERT_EQ(entries->size(), 1u);
        // A missing entry reads as false, so the photo with Denoise off passes whether the report
        // leaves the flag out or writes false.
        EXPECT_EQ(entries->at(0).value("withoutDenoise", false), c.without) << zorva::json::dump_text(*entries);
    }
    EXPECT_EQ(loads->load(), 0) << "refused before any model is loaded";
    // A camera JPEG with an amount gets no denoise step, and says nothing.
    const PhotoId jpeg = add(++id, export_photos::GPS_JPEG, 50);
    const auto out = run_one(jpeg);
    ASSERT_TRUE(out) << out.error();
    EXPECT_FALSE(out->without_denoise);
}

TEST_F(DenoisedExport, WithoutAModelOrALibraryOnDiskTheExportStopsBeforeRendering) {
    const std::string no_model =
        "photo1.dng: Denoise is on for this photo but no denoise model is chosen; choose one in Settings, or set "
        "Denoise to 0";
    // Each arrange function breaks one condition after the photo has been added with its amount.
    // The first three all end in the same text, since the user's remedy is the same.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    } cases[] = {
        {"no model chosen", [&] { ASSERT_TRUE(dn::write_settings(models.path(), dn::Settings{})); }, no_model},
        {"the chosen model's folder gone", [&] { fs::remove_all(models / "m1"); }, no_model},
        {"no models folder", [&] { session.denoise.models_dir.reset(); }, no_model},
        {"a library only in memory", [&] { library.open(session, false); },
         "photo1.dng: Denoise needs a library on disk to keep its pictures in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PhotoId photo = add_raw(1, denoise_stand_in::flat_dng(zorva::raw::Cfa::bayer_static("RGGB")), 50);
        c.arrange();
        // Comes after arrange and before prepare, because the first two cases change files on disk
        // and not the session.
        DenoiseWork{session}.refresh_active(true);
        const auto batch = prepare(photo);
        ASSERT_FALSE(batch);
        EXPECT_EQ(batch.error().message, c.error);
        // The counter carries on from case to case, so 0 also confirms that no earlier case read a
        // raw file.
        EXPECT_EQ(reads->load(), 0);
        // The next case starts from a chosen model in a library on disk.
        session = zorva::engine::Session().with_fs();
        // The new session has none of the hooks, and one case has deleted the folder of "m1".
        // SetUp installs the hooks, writes the model and its settings again and opens the library,
        // where id 1 can be used once more.
        SetUp();
    }
}

TEST_F(DenoisedExport, AnExportBesideTheQueuesJobOnOnePhotoDecodesOnce) {
    const PhotoId photo = add_raw(1, denoise_stand_in::flat_dng(zorva::raw::Cfa::bayer_static("RGGB")), 50);
    // Prepared while no picture exists, so the export goes out with a job of its own for the same
    // path the queue's job will take.
    auto batch = prepare(photo);
    ASSERT_TRUE(batch) << batch.error();
    auto job = DenoiseFacts{session}.job_spec(*session.library.catalog.find_photo(photo), 2);
    ASSERT_TRUE(job);

    std::atomic<bool> entered{false};
    *during_read = [&] {
        // Set from inside the read, when the queue's job already holds the product path. The
        // export thread is started after that, so it can't get there first.
        entered = true;
        // Give the export many chances to read too while the queue's job holds the picture.
        for (int i = 0; i < 20000 && reads->load() < 2; ++i) std::this_thread::yield();
    };
    // Both start with values that fail the checks below, so a thread that never stored its result
    // would be noticed.
    std::expected<bool, dn::MakeError> queued = false;
    std::expected<ex::Exported, ErrorCause> exported = std::unexpected(ErrorCause{});
    std::thread queue([&] { queued = dn::make_product(*job); });
    while (!entered) std::this_thread::yield();
    std::thread exporting([&] { exported = (*batch)[0].run(); });
    // The threads write plain variables, so both must be joined before the results are read.
    queue.join();
    exporting.join();
    ASSERT_TRUE(queued) << queued.error().message();
    EXPECT_TRUE(*queued);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_FALSE(exported->without_denoise);
    // The export waited for the queue's job and then found the picture current. A count of 2 would
    // mean both had decoded the photo.
    EXPECT_EQ(reads->load(), 1);
    EXPECT_EQ(loads->load(), 1) << "the model's slot is shared";
}

TEST(DenoiseExportStep, AnswersAndTexts) {
    using dn::MakeError;
    // A true answer means the export can use a picture, whether made now or found. False means
    // render without one, and an error stops this export. Only "unsupported" becomes false; a
    // failure or a cancel stays an error, with the file's name in front and its kind kept.
    const struct {
        const char* name;
        std::expected<bool, MakeError> made;
        std::expected<bool, ErrorCause> answer;
    } cases[] = {
        {"made now", true, true},
        {"already current", false, true},
        {"cannot be denoised", std::unexpected(MakeError::unsupported("only Bayer raw files can be denoised")), false},
        {"failed", std::unexpected(MakeError::failed("could not read the model", ErrorKind::Corrupt)),
         std::unexpected(ErrorCause{ErrorKind::Corrupt, "a.dng: could not denoise: could not read the model"})},
        {"cancelled", std::unexpected(MakeError::cancelled()),
         std::unexpected(ErrorCause{ErrorKind::Cancelled, "a.dng: denoise was cancelled"})},
    };
    for (const auto& c : cases) {
        const auto answer = dn::export_answer(c.made, "a.dng");
        // An ASSERT, because the lines below read the value or the error of both sides and need
        // them to agree on which one is there.
        ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.name;
        if (answer) {
            EXPECT_EQ(*answer, *c.answer) << c.name;
        } else {
            EXPECT_EQ(answer.error().message, c.answer.error().message) << c.name;
            EXPECT_EQ(answer.error().kind, c.answer.error().kind) << c.name;
        }
    }
    // An export denoises at full pace: four fifths of the processors, at least 1 and at most 16.
    const std::pair<unsigned, std::uint32_t> threads[] = {{0, 1}, {1, 1}, {2, 1}, {5, 4}, {10, 8}, {20, 16}, {64, 16}};
    // Four fifths rounded down, then held to the limits: 2 processors give 1.6 and so 1 thread, 5
    // give 4, 64 give 51 and so 16, and 0 is raised to 1.
    for (const auto& [processors, count] : threads)
        EXPECT_EQ(dn::pace_threads(dn::Pace::Full, processors, std::nullopt), count) << processors;
}

}  // namespace
}  // namespace denoise_export
