// The face-scan worker: how many threads it and its pools get, the pools' thread names, the
// gate, dropping it mid-job, and one photo's job (picture, matching, new faces, embeddings)
// with a scripted detector and a tiny recogniser written by the faces library's script.

#include <gtest/gtest.h>

#include <unistd.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_samples.h"
#include "tiny_face_nets.h"
#include "test_dirs.h"
#include "thread_names.h"
#include "wait_until.h"
#include "zorva/base/parallel.h"
#include "zorva/base/processors.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/cmd/faces/face_detect.h"
#include "zorva/engine/faces/scan_pool.h"
#include "zorva/engine/faces/worker.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/faces/align/align.h"
#include "zorva/faces/runtime/runtime.h"

namespace faces_worker_test {
namespace {

namespace ze = zorva::engine;
namespace fw = zorva::engine::faces_worker;
namespace fd = zorva::engine::cmd::face_detect;
namespace zm = zorva::catalog::model;
namespace files = zorva::engine::files;
using zorva::geom::Rect;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

// ---- sizes ----

TEST(FaceWorkerSizes, CapFromTheEnvironmentsText) {
    // Whitespace around the number and one leading plus are accepted; any other text gives no cap,
    // just like an unset variable. 0 is a real cap and differs from none. The last two rows are
    // 2^64 - 1, which fits, and 2^64, which is refused instead of being cut down to the maximum.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::uint64_t>>> rows = {
        {std::nullopt, std::nullopt}, {"0", 0},          {" 6 ", 6},           {"\t12\n", 12},
        {"+3", 3},                    {"-1", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt},
        {"  ", std::nullopt},         {"+", std::nullopt},  {"-", std::nullopt}, {"++3", std::nullopt},
        {"3x", std::nullopt},         {"3 4", std::nullopt}, {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
    };
    for (const auto& [text, want] : rows) {
        const auto shown = text ? "\"" + *text + "\"" : std::string("unset");
        EXPECT_EQ(fw::cap_from(text ? std::optional<std::string_view>(*text) : std::nullopt), want) << shown;
        // Sends the same text through the real variable, so that reading the environment and
        // parsing the text cannot drift apart. The variable is set for one row at a time.
        samples::EnvVar env("ZORVA_FACE_THREADS", text);
        EXPECT_EQ(fw::cap_from_env(), want) << shown;
    }
}

TEST(FaceWorkerSizes, WorkersAndPoolsOverCoresBudgetsAndCaps) {
    struct Row {
        const char* why;
        std::size_t cores;
        std::uint64_t budget;
        std::optional<std::uint64_t> cap;
        std::size_t workers, light, normal, full;
    };
    // The first three rows differ only in budget: workers go from 8 to 4 to 1 while the pools stay
    // at 2, 5 and 8, so memory limits the workers alone. A cap replaces the budget's limit (100
    // MiB with a cap of 3 gives 3 workers, not 1), counts as 1 when it is 0, and cannot lift
    // anything above the most of 24 workers and 32 pool threads.
    const Row rows[] = {
        {"a 10-core machine with 4 GiB", 10, 4 * GIB, std::nullopt, 8, 2, 5, 8},
        {"the default budget's most", 10, 1536 * MIB, std::nullopt, 4, 2, 5, 8},
        {"a budget below one worker's share", 10, 100 * MIB, std::nullopt, 1, 2, 5, 8},
        {"a single core", 1, 4 * GIB, std::nullopt, 1, 2, 2, 2},
        {"no processor reported", 0, 4 * GIB, std::nullopt, 1, 2, 2, 2},
        {"a cap of 0", 10, 4 * GIB, 0, 1, 1, 1, 1},
        {"a cap of 6", 10, 4 * GIB, 6, 6, 2, 5, 6},
        {"a cap of 6 on a large machine", 64, 64 * GIB, 6, 6, 2, 6, 6},
        {"a cap above the most", 64, 64 * GIB, 100, 24, 2, 32, 32},
        {"a large machine without a cap", 64, 64 * GIB, std::nullopt, 24, 2, 32, 32},
        {"a cap ignores the budget", 10, 100 * MIB, 3, 3, 2, 3, 3},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(fw::max_workers(r.cores, r.budget, r.cap), r.workers) << r.why;
        EXPECT_EQ(fw::pool_threads(1, r.cores, r.cap), r.light) << r.why;
        EXPECT_EQ(fw::pool_threads(2, r.cores, r.cap), r.normal) << r.why;
        EXPECT_EQ(fw::pool_threads(3, r.cores, r.cap), r.full) << r.why;
    }
    // Paces 0 and 1 share the light pool, and a value outside 0 to 3 falls back to the normal
    // pool, up to 255, the largest a byte can hold.
    for (const auto& [pace, pool] : std::vector<std::pair<int, unsigned>>{{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {255, 2}})
        EXPECT_EQ(fw::pool_class(static_cast<std::uint8_t>(pace)), pool) << "pace " << pace;
    // The process's own figures come from its processors, budget and environment.
    samples::EnvVar env("ZORVA_FACE_THREADS", " 2 ");
    // Compares the argument-free form with the explicit one, given the cap of 2 that the padded
    // text stands for. Both calls have to be made while env is alive.
    EXPECT_EQ(fw::max_workers(), fw::max_workers(zorva::base::usable_processors(), ze::memory::budget(), 2));
}

// ---- pools ----

// The name the operating system holds for one of this process's threads.
std::string os_name_of(pid_t tid) {
    // Linux keeps each thread's name in this file, followed by a newline that getline drops. A
    // thread that has already ended has no such file and gives an empty string, so a name must be
    // read while its thread is still there.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Every thread of the pool holds one index until all have come (or time is up), so each
// index shows a thread of its own. Threads a pool thread starts take its system name until
// they name themselves, so only the pool's own threads are read.
TEST(FaceScanPools, LoopsStayInTheirPoolWhoseThreadsAreNamedWhileThere) {
    // Gives the caller a known name to be checked for after each pool. At 11 characters it fits
    // the 15 that Linux keeps, so the full name and the system's name are the same text.
    zorva::base::set_current_thread_name("pool-caller");
    for (unsigned pool = 1; pool <= 3; ++pool) {
        const std::size_t n = fw::pool_threads(pool, zorva::base::usable_processors(), fw::cap_from_env());
        ASSERT_EQ(fw::scan_pool::threads(pool), n) << pool;
        std::mutex lock;
        std::condition_variable all_came;
        std::multiset<std::string> full_names, os_names;
        std::vector<pid_t> tids;
        std::size_t concurrency = 0;
        const bool ran = fw::scan_pool::run(pool, [&] {
            concurrency = zorva::base::concurrency();
            // A grain of 1 with the simple partitioner splits the loop into n ranges of one index
            // each. The body records one entry per range, so a partitioner that joined indices
            // would leave fewer than n entries and the wait below would run out.
            oneapi::tbb::parallel_for(
                oneapi::tbb::blocked_range<std::size_t>(0, n, 1),
                [&](const oneapi::tbb::blocked_range<std::size_t>&) {
                    std::unique_lock held(lock);
                    // A multiset keeps repeated names, so a thread that took two indices shows up
                    // as a duplicate in the comparison.
                    full_names.insert(std::string(zorva::base::current_thread_name()));
                    tids.push_back(gettid());
                    // The last thread to come reads the system names while the others are still
                    // inside the body. Had they been let go first, they could have left the pool
                    // and changed their names before being read.
                    if (full_names.size() == n) {
                        for (const pid_t tid : tids) os_names.insert(os_name_of(tid));
                        all_came.notify_all();
                    } else {
                        // The limit keeps a pool with too few threads from hanging the test: a
                        // waiting thread gives up, takes another index and enters its name a
                        // second time, and the comparison then fails.
                        all_came.wait_for(held, std::chrono::seconds(20), [&] { return full_names.size() == n; });
                    }
                },
                oneapi::tbb::simple_partitioner());
        });
        ASSERT_TRUE(ran);
        // Read inside the pool, so it has to be the pool's own size and not that of the whole
        // machine.
        EXPECT_EQ(concurrency, n) << pool;
        std::multiset<std::string> want, want_os;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string name = "zorva-faces-" + std::to_string(pool) + "-" + std::to_string(k);
            want.insert(name);
            // The system's form is compared separately because Linux cuts names to 15 characters:
            // "zorva-faces-3-9" just fits, while "zorva-faces-3-10" has 16 and is shortened.
            want_os.insert(std::string(zorva::base::os_thread_name(name)));
        }
        EXPECT_EQ(full_names, want) << pool;
        EXPECT_EQ(os_names, want_os) << pool;
        // The caller has its own name back as soon as it leaves.
        EXPECT_EQ(zorva::base::current_thread_name(), "pool-caller");
        EXPECT_EQ(os_name_of(gettid()), "pool-caller");
    }
}

// ---- a photo's job ----

// Faces at chosen boxes; what it was given.
class ScriptedDetector final : public fd::Detector {
public:
    // What each call answers, whatever the picture. The tests write faces and fails without taking
    // the lock, so they may be changed only between jobs, not while one is running.
    std::vector<fd::Face> faces;
    bool fails = false;
    // detect is const and may be called from worker or pool threads, so the records below it are
    // mutable and are written under this lock.
    mutable std::mutex lock;
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    mutable std::vector<std::string> threads;
    mutable std::vector<fd::DetectOptions> options;

    std::expected<std::vector<fd::Face>, zorva::base::ErrorCause> detect(std::span<const std::uint8_t> rgb,
                                                                         std::uint32_t width, std::uint32_t height,
                                                                         const fd::DetectOptions& o) const override {
        const std::lock_guard held(lock);
        // The picture has to arrive as three packed bytes per pixel without alpha or row padding.
        // Widening width first keeps the product from wrapping in 32 bits.
        EXPECT_EQ(rgb.size(), std::size_t{width} * height * 3);
        sizes.emplace_back(width, height);
        // Shows which pool the job ran in, as pool threads carry the pool's number in their name.
        threads.emplace_back(zorva::base::current_thread_name());
        options.push_back(o);
        // Comes after the recording, so a failing call is still counted as a call.
        if (fails) return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "scripted"});
        return faces;
    }
};

// A face at a box, its landmarks spread over the box (fractions of the picture).
fd::Face face_at(Rect box, float score) {
    fd::Face f;
    f.box = box;
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    // Laid out like two eyes, a nose and two mouth corners, which gives the alignment a plausible
    // face. For a box from 0.1 to 0.4 on both axes the first point is at x 0.1 + 0.34 x 0.3 =
    // 0.202 and y 0.1 + 0.46 x 0.3 = 0.238.
    const double fx[5] = {0.34, 0.66, 0.5, 0.37, 0.63}, fy[5] = {0.46, 0.46, 0.64, 0.82, 0.82};
    for (int k = 0; k < 5; ++k) f.landmarks[k] = {box.x0 + fx[k] * w, box.y0 + fy[k] * h};
    f.score = score;
    return f;
}

Rgba8Image noise_picture(std::size_t w, std::size_t h) {
    zorva::raster::PixelVec<Rgba8> px(w * h);
    // The fixed start value makes every picture of one size identical, so embeddings can be
    // compared between runs. Noise has detail everywhere, so a crop taken from the wrong place
    // gives different pixels.
    std::uint32_t s = 2027;
    for (auto& p : px) {
        s = s * 1664525u + 1013904223u;
        // Uses the upper 24 bits of the state, since the low bits of such a generator repeat after
        // short periods and would draw visible patterns.
        p = Rgba8{static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16), static_cast<std::uint8_t>(s >> 8),
                  255};
    }
    return Rgba8Image(w, h, std::move(px));
}

// Holds each call of a loader until released.
struct Held {
    std::mutex lock;
    std::condition_variable changed;
    // Counts the calls that have come in and is not lowered when they leave. A test can therefore
    // still tell at its end how many jobs ever reached the loader.
    int inside = 0;
    // Stays true once set, so calls that arrive after the release pass straight through.
    bool released = false;

    // The loader keeps its own reference to the object, because a job may still be waiting in it
    // after the test has let go of the worker. Its picture of 1000 x 1000 is just large enough to
    // be used in place of a render.
    std::shared_ptr<const files::PreviewLoader> loader(const std::shared_ptr<Held>& self) {
        return std::make_shared<const files::PreviewLoader>(
            files::PreviewLoader{[self](const std::string&, std::uint64_t) -> std::optional<Rgba8Image> {
                self->hold();
                return noise_picture(1000, 1000);
            }});
    }
    void hold() {
        std::unique_lock held(lock);
        ++inside;
        changed.notify_all();
        // Gives up after 20 seconds, so a test that fails before its release does not leave a
        // thread blocked for good.
        changed.wait_for(held, std::chrono::seconds(20), [&] { return released; });
    }
    void release() {
        const std::lock_guard held(lock);
        released = true;
        changed.notify_all();
    }
    int now_inside() {
        const std::lock_guard held(lock);
        return inside;
    }
};

// A session with three photos whose files behave differently, and a job builder that wires them to
// the scripted detector. A test chooses between preview and render by filling or leaving preview,
// which is empty at the start.
struct FaceJobs : testing::Test {
    ze::Session session;
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    // The preview the file gives; none when unset.
    std::shared_ptr<std::optional<Rgba8Image>> preview = std::make_shared<std::optional<Rgba8Image>>();
    // Holds the renders of photo 3.
    std::shared_ptr<Held> render_held = std::make_shared<Held>();

    void SetUp() override {
        // Stands in for reading a file when a photo is rendered and picks its behaviour from the
        // path. It holds its own reference to render_held, since a render can outlast the worker
        // that started it.
        session.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
            [held = render_held](const std::string& path,
                                 std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
                if (path.find("held") != std::string::npos) held->hold();
                if (path.find("broken") != std::string::npos)
                    return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Corrupt, "broken file"});
                // Much smaller than the previews the tests use, so the size the detector sees
                // tells whether the job worked on a render or on the file's preview.
                zorva::raster::PixelVec<zorva::raster::Rgb> px(300 * 200, zorva::raster::Rgb{0.3f, 0.2f, 0.1f});
                return files::Loaded{zorva::raster::RgbImage(300, 200, std::move(px)), {}};
            }});
        samples::add(session, zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/p/1.jpg"), "1.jpg", "JPG", 3000, 2000,
                                                "2026-09-28T09:30:00"));
        samples::add(session, zm::Photo::create(zm::PhotoId{2}, zm::Source::file("/p/broken.jpg"), "broken.jpg", "JPG",
                                                3000, 2000, "2026-09-28T09:30:00"));
        samples::add(session, zm::Photo::create(zm::PhotoId{3}, zm::Source::file("/p/held.jpg"), "held.jpg", "JPG", 3000,
                                                2000, "2026-09-28T09:30:00"));
    }

    // Builds a job as the worker would receive it. The model, photo key and generation are fixed
    // texts and numbers that a result has to give back unchanged; known holds boxes already on the
    // photo, and search asks for new faces as well.
    fw::Prepared job(std::uint64_t photo, std::vector<Rect> known, bool search) {
        auto render = ze::RenderJobs{session}.preview(zm::PhotoId{photo}, 2048, 2048, false,
                                                      zorva::develop::settings::DevelopSettings{});
        EXPECT_TRUE(render);
        // Shares the holder and not its present content, so the loader gives whatever picture the
        // test has put there by the time the job runs.
        auto shown = preview;
        auto loader = std::make_shared<const files::PreviewLoader>(files::PreviewLoader{
            [shown](const std::string&, std::uint64_t side) -> std::optional<Rgba8Image> {
                EXPECT_EQ(side, fw::PREVIEW_ASK);
                return *shown;
            }});
        return fw::Prepared{std::move(*render), "tiny@abc", "content-1", std::move(known),
                            fw::PreviewSource{"/p/" + std::to_string(photo) + ".jpg", loader},
                            7, zm::PhotoId{photo}, detector, search};
    }
};

TEST_F(FaceJobs, APreviewOfAtLeast1000PixelsSparesTheRender) {
    for (const auto& [w, h, used] : std::vector<std::tuple<std::size_t, std::size_t, bool>>{
             {1000, 700, true}, {700, 1000, true}, {999, 666, false}, {0, 0, false}}) {
        *preview = w ? std::optional<Rgba8Image>(noise_picture(w, h)) : std::nullopt;
        detector->sizes.clear();
        (void)fw::process(job(1, {}, true), nullptr);
        // One call per job: a preview that is too small is passed over without being searched
        // first. The list is cleared for each row so that earlier calls do not count.
        ASSERT_EQ(detector->sizes.size(), 1u);
        const auto [sw, sh] = detector->sizes[0];
        if (used) {
            EXPECT_EQ(sw, w);
            EXPECT_EQ(sh, h);
        } else {
            // Also covers the row without a preview, where w is 0 and the size merely has to be
            // that of some real render.
            EXPECT_NE(sw, w) << "a " << w << " pixel preview is not enough";
            EXPECT_GT(sw, 0u);
        }
        // The search's own options.
        EXPECT_EQ(detector->options[0].max_faces, 200u);
        // Lower than what a new face needs to be reported, because the detector's weaker faces can
        // still be matched to known boxes. In the next but one test a score of 0.55 serves a known
        // box yet is not listed as found.
        EXPECT_FLOAT_EQ(detector->options[0].score_threshold, 0.5f);
        EXPECT_FLOAT_EQ(detector->options[0].overlap_threshold, 0.3f);
    }
}

TEST_F(FaceJobs, AFailedRenderGivesTheKnownBoxesBackWithoutEmbeddingsOrSearch) {
    const std::vector<Rect> known{{0.1, 0.1, 0.3, 0.4}, {0.5, 0.5, 0.7, 0.8}};
    // Photo 2 has no preview and its file fails to load, so there is no picture at all. The job
    // still has to answer, since the receiver needs the identifying fields to know which request
    // has ended.
    const fw::Done done = fw::process(job(2, known, true), tiny_recogniser());
    EXPECT_TRUE(detector->sizes.empty());
    EXPECT_EQ(done.model, "tiny@abc");
    EXPECT_EQ(done.photo_key, "content-1");
    EXPECT_EQ(done.generation, 7u);
    EXPECT_EQ(done.photo, zm::PhotoId{2});
    EXPECT_TRUE(done.search);
    // Unset and not an empty list: an empty list would say that the photo was searched and has no
    // faces.
    EXPECT_FALSE(done.found);
    ASSERT_EQ(done.faces.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(done.faces[k], (fw::FaceResult{known[k], std::nullopt, known[k]}));
}

TEST_F(FaceJobs, KnownBoxesTakeTheirBestFaceAndTheSearchReportsOnlySureOnes) {
    ASSERT_TRUE(tiny_recogniser());
    *preview = noise_picture(1024, 1024);
    const Rect known_a{0.25, 0.25, 0.75, 0.75};  // two faces overlap it equally
    const Rect known_b{0.05, 0.8, 0.15, 0.95};   // only a face of 0.55
    const Rect known_c{0.8, 0.05, 0.95, 0.2};    // no face: cut from the box
    // Both share 0.375 of their width of 0.5 with known_a and its full height. These edges are
    // sums of powers of two and so exact in 32 and 64 bits, which makes the tie exact; edges such
    // as 0.1 could be decided by rounding.
    const Rect left{0.125, 0.25, 0.625, 0.75}, right{0.375, 0.25, 0.875, 0.75};
    // Its lower edge differs from known_b's (0.96 against 0.95), so the view shows whether the
    // detected box or the known one was used.
    const Rect unsure{0.05, 0.8, 0.15, 0.96};
    const Rect past_edge{0.85, 0.6, 1.2, 0.9};
    // About 4 pixels wide in a picture of 1024, so it is left out of the found faces in spite of
    // its high score.
    const Rect sliver{0.4, 0.9, 0.404, 0.99};
    // The order matters twice: right comes after left and so wins the tie over known_a, and the
    // found faces are expected in this same order.
    detector->faces = {face_at(left, 0.9f),       face_at(right, 0.8f),
                       face_at(unsure, 0.55f),    face_at(past_edge, 0.6f),
                       face_at(sliver, 0.95f),
                       face_at({std::numeric_limits<double>::quiet_NaN(), 0.1, 0.2, 0.2}, 0.9f)};
    const fw::Done done = fw::process(job(1, {known_a, known_b, known_c}, true), tiny_recogniser());

    // The expected boxes have to take the same trip through 32 bits, because the comparisons are
    // exact: 0.05 as a float and back is not the double 0.05.
    const auto f = [](Rect r) {  // as the detector's 32-bit values give it
        return Rect{static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                    static_cast<float>(r.y1)};
    };
    // Three known boxes in the order given, then the three found faces. left and right are listed
    // as found even though they overlap a known box; leaving such faces out is not done at this
    // stage.
    ASSERT_EQ(done.faces.size(), 6u);
    // The later of two equal overlaps is used; a face too unsure to be found still serves a
    // known box; a box without a face is shown as it is.
    EXPECT_EQ(done.faces[0].box, known_a);
    EXPECT_EQ(done.faces[0].view, f(right));
    EXPECT_EQ(done.faces[1].view, f(unsure));
    EXPECT_EQ(done.faces[2].view, known_c);
    // Found: the sure faces in detector order, clamped; not the unsure one, the sliver or the
    // face without a finite box.
    const Rect clamped{f(past_edge).x0, f(past_edge).y0, 1.0, f(past_edge).y1};
    const std::vector<Rect> found{f(left), f(right), clamped};
    ASSERT_TRUE(done.found);
    EXPECT_EQ(*done.found, found);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(done.faces[3 + k].box, found[k]);
        EXPECT_EQ(done.faces[3 + k].view, found[k]);
    }
    for (const auto& face : done.faces) {
        ASSERT_TRUE(face.embedding);
        EXPECT_EQ(face.embedding->size(), 8u);
    }
    // The box without a face got the embedding of its own cut-out.
    const auto rgb = fd::render_rgb(**preview);
    // Repeats the job's steps for a box without landmarks: the edges become pixels, here x 819.2
    // to 972.8 and y 51.2 to 204.8, and the crop has the recogniser's 112 x 112.
    const auto cut = zorva::faces::align::crop_box({rgb, 1024, 1024}, 112, 112, 0.8f * 1024, 0.05f * 1024, 0.95f * 1024,
                                                  0.2f * 1024, 1.5f);
    ASSERT_TRUE(cut);
    const auto own = tiny_recogniser()->embed(*cut);
    ASSERT_TRUE(own);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR((*done.faces[2].embedding)[k], (*own)[k], 1e-6) << k;
}

TEST_F(FaceJobs, FacesWithoutACropGoWithoutAnEmbeddingAndTheRestKeepTheirOwn) {
    ASSERT_TRUE(tiny_recogniser());
    *preview = noise_picture(1024, 1024);
    // Landmarks all in one point give no alignment.
    fd::Face flat = face_at({0.1, 0.1, 0.4, 0.4}, 0.9f);
    // The box stays ordinary, so the face is matched and reported as usual and only the alignment
    // fails.
    for (auto& p : flat.landmarks) p = {0.2, 0.2};
    detector->faces = {flat};
    const Rect cut_box{0.6, 0.6, 0.9, 0.9};
    // The first known box matches the flat face and the second has no face. A job result therefore
    // mixes entries with and without an embedding, which would show an embedding handed to the
    // wrong entry.
    const fw::Done done = fw::process(job(1, {{0.1, 0.1, 0.4, 0.4}, cut_box}, true), tiny_recogniser());
    ASSERT_EQ(done.faces.size(), 3u);
    // A matched face that cannot be aligned gets nothing; it does not fall back to a cut from its
    // box.
    EXPECT_FALSE(done.faces[0].embedding);
    EXPECT_FALSE(done.faces[2].embedding);
    // Sits between two entries without an embedding and still has to receive the one made from its
    // own box, as checked against a separate computation below.
    ASSERT_TRUE(done.faces[1].embedding);
    const auto rgb = fd::render_rgb(**preview);
    const auto cut = zorva::faces::align::crop_box({rgb, 1024, 1024}, 112, 112, 0.6f * 1024, 0.6f * 1024, 0.9f * 1024,
                                                  0.9f * 1024, 1.5f);
    const auto own = tiny_recogniser()->embed(*cut);
    ASSERT_TRUE(own);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR((*done.faces[1].embedding)[k], (*own)[k], 1e-6) << k;
}

TEST_F(FaceJobs, NoSearchWithoutADetectorOrWhenItFails) {
    *preview = noise_picture(1024, 1024);
    const Rect known{0.2, 0.2, 0.4, 0.4};
    // Shifted by 0.01 to the right of the known box: close enough to match it, yet different
    // enough for the view to show that it did.
    detector->faces = {face_at({0.21, 0.2, 0.41, 0.4}, 0.9f)};
    struct Case {
        const char* why;
        bool has_detector, fails, search, found;
    };
    // Detecting and searching are separate: in the "not searching" row the detector still runs and
    // improves the known box's view, but found stays unset.
    for (const Case c : {Case{"no detector", false, false, true, false}, Case{"a failing detector", true, true, true, false},
                         Case{"not searching", true, false, false, false}, Case{"searching", true, false, true, true}}) {
        detector->fails = c.fails;
        auto prepared = job(1, {known}, c.search);
        if (!c.has_detector) prepared.detector = nullptr;
        const fw::Done done = fw::process(prepared, nullptr);
        EXPECT_EQ(done.found.has_value(), c.found) << c.why;
        // When searching, the same detected face appears twice, once as the view of the known box
        // and once as a found face of its own.
        ASSERT_EQ(done.faces.size(), c.found ? 2u : 1u) << c.why;
        // Without a detection the known box is its own view.
        const bool matched = c.has_detector && !c.fails;
        EXPECT_EQ(done.faces[0].view == known, !matched) << c.why;
        EXPECT_FALSE(done.faces[0].embedding) << c.why;
    }
}

TEST_F(FaceJobs, EachPaceRunsItsJobInItsPool) {
    *preview = noise_picture(1024, 1024);
    for (const auto& [pace, pool] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 2}}) {
        // The call has returned by the time the record is read, so although the work runs in
        // another pool, the caller waits for it.
        detector->threads.clear();
        (void)fw::process_in_background(job(1, {}, true), nullptr, static_cast<std::uint8_t>(pace));
        ASSERT_EQ(detector->threads.size(), 1u);
        // The dash at the end of the prefix belongs to the pool threads' names; the worker's own
        // threads are called "zorva-faces-0" and so on, without a second number.
        EXPECT_TRUE(detector->threads[0].starts_with("zorva-faces-" + std::to_string(pool) + "-"))
            << "pace " << pace << ": " << detector->threads[0];
    }
}

// ---- the worker ----

TEST_F(FaceJobs, WorkerThreadsAreNamedAndNoneStartWhenTheGateIsClosing) {
    // Declared before the workers, so it outlives them and can tell when their threads have gone.
    zorva::base::ShutdownGate gate;
    {
        auto worker = fw::Worker::start(3, gate);
        ASSERT_TRUE(worker);
        EXPECT_EQ(worker->threads(), 3u);
        // Polled for, so the test does not depend on the threads having their names by the time
        // start returns.
        EXPECT_TRUE(zorva_test::wait_until([] {
            return zorva_test::threads_named("zorva-faces-0") == 1 && zorva_test::threads_named("zorva-faces-1") == 1 &&
                   zorva_test::threads_named("zorva-faces-2") == 1;
        }));
        // A new worker may run nothing until someone raises this number; the pace begins at 2, the
        // normal pool.
        EXPECT_EQ(worker->limit()->allowed.load(), 0u);
        EXPECT_EQ(worker->limit()->pace.load(), 2u);
    }
    // Dropping the worker does not by itself prove that its threads have ended; the gate becomes
    // idle only once they have left it.
    EXPECT_TRUE(gate.wait_idle(std::chrono::seconds(10)));
    // A count of 0 still starts one.
    auto one = fw::Worker::start(0, gate);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->threads(), 1u);
    one.reset();
    EXPECT_TRUE(gate.wait_idle(std::chrono::seconds(10)));
    gate.close();
    // A closed gate gives no worker at all, so a caller has to check the result before sending
    // jobs.
    EXPECT_FALSE(fw::Worker::start(2, gate));
}

TEST_F(FaceJobs, TheGateHoldsJobsUntilAllowedAndARaiseWithoutAWakeUpReleasesThem) {
    zorva::base::ShutdownGate gate;
    auto worker = fw::Worker::start(3, gate);
    ASSERT_TRUE(worker);
    const auto& limit = worker->limit();
    auto held = std::make_shared<Held>();
    for (std::uint64_t k = 0; k < 3; ++k) {
        auto prepared = job(1, {{0.1, 0.1, 0.2, 0.2}}, false);
        // The job waits in its preview loader, which is reached only after the gate has let it
        // start. The count of calls inside is therefore the count of jobs that have begun.
        prepared.preview->loader = held->loader(held);
        // Results can arrive in any order, and the three jobs are otherwise alike, so this number
        // tells them apart.
        prepared.generation = k;
        worker->send(tiny_recogniser(), std::move(prepared));
    }
    // Allowed 0: all three wait at the gate and none starts.
    ASSERT_TRUE(zorva_test::wait_until([&] { return limit->waiting() == 3; }));
    EXPECT_EQ(limit->running(), 0u);
    EXPECT_EQ(held->now_inside(), 0);
    // Taking does not wait: with nothing finished it returns empty at once.
    EXPECT_FALSE(worker->take());
    // Two allowed, stored without waking anyone: two start, the third keeps waiting.
    limit->allowed.store(2);
    // Only the number was stored, so the waiting threads have to look at it again by themselves
    // from time to time. If they slept until woken, this wait would run out.
    ASSERT_TRUE(zorva_test::wait_until([&] { return held->now_inside() == 2; }, std::chrono::seconds(10), std::chrono::milliseconds(5)));
    EXPECT_EQ(limit->running(), 2u);
    // Steady while both started jobs are held in the loader, since neither can finish and free a
    // place for the third.
    EXPECT_EQ(limit->waiting(), 1u);
    // The third job starts once a place is free and finds the loader already released, so it is
    // not held.
    held->release();
    std::vector<fw::Done> done;
    ASSERT_TRUE(zorva_test::wait_until([&] {
        while (auto d = worker->take()) done.push_back(std::move(*d));
        return done.size() == 3;
    }));
    std::set<std::uint64_t> generations;
    for (const auto& d : done) {
        generations.insert(d.generation);
        ASSERT_EQ(d.faces.size(), 1u);
        // The detector has no faces here, so each embedding comes from the known box cut out of
        // the preview.
        EXPECT_TRUE(d.faces[0].embedding);
        EXPECT_FALSE(d.found);
    }
    EXPECT_EQ(generations, (std::set<std::uint64_t>{0, 1, 2}));
    // Requires a job to give up its place before its result can be taken; counting it off later
    // would make this check fail now and then.
    EXPECT_EQ(limit->running(), 0u);
    worker.reset();
    EXPECT_TRUE(gate.wait_idle(std::chrono::seconds(10)));
}

TEST_F(FaceJobs, DroppingTheWorkerNeverWaitsForTheRenderInHand) {
    zorva::base::ShutdownGate gate;
    auto worker = fw::Worker::start(1, gate);
    ASSERT_TRUE(worker);
    worker->limit()->allowed.store(1);
    worker->limit()->wake_all();
    const auto& held = render_held;
    // With one thread the first job stays in its render and the second waits in the queue, which
    // allows both to be checked at once: the drop does not wait for the one and discards the
    // other.
    for (int k = 0; k < 2; ++k) worker->send(nullptr, job(3, {}, false));  // no preview: rendered
    ASSERT_TRUE(zorva_test::wait_until([&] { return held->now_inside() == 1; }));
    worker.reset();  // returns while the render is held
    // The thread still counts on the gate although its worker is gone, so a shutdown can wait for
    // it there.
    EXPECT_EQ(gate.held(), 1u);
    held->release();
    EXPECT_TRUE(gate.wait_idle(std::chrono::seconds(10)));
    // The queued job was never started.
    EXPECT_EQ(held->now_inside(), 1);
}

}  // namespace
}  // namespace faces_worker_test
