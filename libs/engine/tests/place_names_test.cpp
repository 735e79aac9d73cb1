// The place-name commands through Session::execute: the dataset downloaded from a plain HTTP
// server on the loopback address, its status, places filled from GPS positions in one undo
// step, the refusals; and a download killed at random moments never leaves a cut dataset.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "piped_child.h"
#include "python_ref.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "test_dirs.h"
#include "wait_until.h"
#include "zip_fixture.h"
#include "zorva/engine/geocode/place_names.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/session.h"
#include "zorva/geocode/geonames.h"

namespace {

using nlohmann::json;
using zorva::engine::Session;
namespace pn = zorva::engine::cmd::geocode;
namespace zm = zorva::catalog::model;
namespace fs = std::filesystem;

// One line of a GeoNames dump with its 19 tab-separated columns. The name fills both the name and
// the ASCII name column, and the population is 0. Every line has the id 1, so the tests count
// places by line and not by id.
std::string place_line(std::string_view name, double lat, double lon, std::string_view country, std::string_view admin1) {
    return fmt::format("1\t{}\t{}\t\t{}\t{}\tP\tPPL\t{}\t\t{}\t\t\t\t0\t\t0\tEurope/Paris\t2024-01-01\n", name, name, lat, lon,
                       country, admin1);
}

// Nice has its country in lower case on purpose: its state is still expected to be found under
// `FR.93`.
const std::string CITIES = place_line("Lyon", 45.75, 4.85, "FR", "84") + place_line("Nice", 43.7, 7.26, "fr", "93") +
                           place_line("Bonn", 50.73, 7.1, "DE", "07");
// The key joins the country and the division code. Germany's `DE.07` is left out, so Bonn has no
// division name to find.
const std::string DIVISIONS = "FR.84\tAuvergne-Rhone-Alpes\nFR.93\tProvence\n";
// The first line is a comment. The name is taken from the fifth column and the code from the
// first; Germany's fourth column, `GM`, differs from its ISO code and would show up a wrong
// column.
const std::string COUNTRIES = "#ISO\tISO3\tnum\tfips\tCountry\nFR\tFRA\t250\tFR\tFrance\nDE\tDEU\t276\tGM\tGermany\n";

// The list of cities is served zipped, the two optional files as plain text. A nullopt leaves that
// file out of the dump, so a request for it finds nothing.
void write_dump(const fs::path& folder, const std::string& cities, const std::optional<std::string>& divisions,
                const std::optional<std::string>& countries) {
    fs::create_directories(folder);
    zorva_test::write_text(folder / "cities15000.zip", zorva_test::zip::archive({{"cities15000.txt", cities, 8}}));
    if (divisions) zorva_test::write_text(folder / "admin1CodesASCII.txt", *divisions);
    if (countries) zorva_test::write_text(folder / "countryInfo.txt", *countries);
}

// Does two jobs: being set tells a process that it is the crash child, and its value is the port
// of the parent's server.
constexpr const char* CRASH_CHILD = "ZORVA_PLACE_NAMES_CRASH_CHILD";

// The server of the test's dumps, on a port of its own (the parent's, in a crash child).
class DumpServer {
public:
    explicit DumpServer(const fs::path& folder)
        : child_(std::getenv(CRASH_CHILD) ? std::vector<std::string>{}
                                          : std::vector<std::string>{zorva_test::PYTHON, std::string(ZORVA_TEST_DIR) + "/py/place_names_server.py",
                                                                     folder.string()}) {
        // A crash child starts no server and leaves `port_` at 0; it takes the parent's port from
        // the environment.
        if (std::getenv(CRASH_CHILD)) return;
        char line[64] = {};
        // The server prints its port as its first line, and `fgets` waits for it. The checks run
        // in this order, so nothing is read unless the process is running, and nothing is parsed
        // unless a line came.
        if (!child_.running() || !std::fgets(line, sizeof line, child_.from()) || std::sscanf(line, "port %d", &port_) != 1)
            ADD_FAILURE() << "the test's HTTP server (python3) did not start";
    }
    std::string base(std::string_view dump) const { return fmt::format("http://127.0.0.1:{}/{}/", port_, dump); }

private:
    zorva_test::PipedChild child_;
    int port_ = 0;
};

// Each test gets its own folder, settings, server and session. The tests start a download, wait
// for it with `finished`, then look at the status, the dataset's files or the photos.
class PlaceNames : public testing::Test {
protected:
    // The body runs after the members are built, so the server is already up when these dumps are
    // written; the crash test adds its own later still.
    PlaceNames() {
        write_dump(dir / "serve" / "good", CITIES, DIVISIONS, COUNTRIES);
        write_dump(dir / "serve" / "nocountry", CITIES, DIVISIONS, std::nullopt);
        // A comment line, then a line with an empty name that breaks off after the country: text
        // arrives, but there is no place in it.
        write_dump(dir / "serve" / "empty", "# no places\n1\t\ta\tb\t1\t2\tP\tPPL\tFR\n", DIVISIONS, COUNTRIES);
    }

    // The photos as the selection, as the menu command finds them.
    void select(std::initializer_list<std::uint64_t> ids) {
        // Replaces the selection. The ids needn't belong to photos yet; one test selects a photo
        // before adding it.
        s.library.view.selection.clear();
        for (const auto id : ids) s.library.view.selection.push_back(zm::PhotoId{id});
    }
    // A refusal is recorded as a failure and gives a null value, which is why callers can follow
    // it with `is_object()` to stop a test whose download didn't start.
    json run(std::string_view id, json params = json::object()) {
        auto got = s.execute(id, std::move(params));
        if (!got) {
            ADD_FAILURE() << id << ": " << got.error().message();
            return nullptr;
        }
        return *got;
    }
    // An accepted command gives a text starting with `accepted: `, so a comparison with the
    // expected message fails and shows what came back.
    std::string refused(std::string_view id, json params) {
        auto got = s.execute(id, std::move(params));
        return got ? "accepted: " + got->dump() : got.error().message();
    }
    // Waits for the download to end, then takes its outcome. Taking empties it: a second take
    // without a new download gives nothing.
    std::optional<pn::PlaceNamesOutcome> finished() {
        EXPECT_TRUE(zorva_test::wait_until([&] { return !s.place_names.downloading(); }));
        return s.place_names.take_outcome();
    }
    // Only `base` is set here, so a `dataset` passed by the caller is kept. The command answers as
    // soon as the download has started; its result comes through `finished`.
    json download(std::string_view dump, json params = json::object()) {
        params["base"] = server.base(dump);
        return run("metadata.downloadPlaceNames", std::move(params));
    }
    std::optional<std::uint64_t> task_of_kind(std::string_view kind) {
        for (const auto& task : s.activity.list())
            if (task.kind == kind) return task.id;
        return std::nullopt;
    }

    // The order of these members matters. The folder comes first because the rest lies in it, and
    // the environment variable is set before the session is made. Destruction runs backwards: the
    // session goes first, then the server, then the variable is dealt with, and the folder goes
    // last.
    zorva_test::TempDir dir;
    fs::path settings = dir / "settings";
    fs::path dataset = settings / "geonames";
    samples::EnvVar config{"ZORVA_CONFIG_DIR", settings.string()};
    DumpServer server{dir / "serve"};
    Session s;
};

TEST_F(PlaceNames, StatusBeforeAndAfterADownload) {
    const json before = run("metadata.placeNamesStatus");
    EXPECT_EQ(before, (json{{"downloaded", false}, {"bytes", nullptr}, {"path", dataset.string()}, {"downloading", false},
                            {"lastDownload", nullptr}, {"lastError", nullptr}, {"attribution", pn::ATTRIBUTION},
                            {"source", pn::DEFAULT_BASE}}));
    EXPECT_EQ(download("good"), (json{{"started", true}, {"path", dataset.string()}, {"attribution", pn::ATTRIBUTION}}));
    EXPECT_EQ(finished(), (pn::PlaceNamesOutcome{pn::Done{3}}));
    // `finished` has already taken the outcome, yet the status below still reports the download.
    EXPECT_FALSE(s.place_names.take_outcome());
    const json after = run("metadata.placeNamesStatus");
    EXPECT_EQ(after["downloaded"], true);
    // Counts the unpacked list of cities alone, not the two smaller files.
    EXPECT_EQ(after["bytes"], CITIES.size());
    EXPECT_EQ(after["lastDownload"], (json{{"places", 3}}));
    EXPECT_EQ(after["lastError"], nullptr);
    EXPECT_EQ(zorva_test::read_text(dataset / "cities15000.txt"), CITIES);
    EXPECT_EQ(zorva_test::read_text(dataset / "countryInfo.txt"), COUNTRIES);
    // The working folder inside the dataset must be gone once the download is done.
    EXPECT_FALSE(fs::exists(dataset / ".download"));
    EXPECT_FALSE(task_of_kind("download"));
}

TEST_F(PlaceNames, TakesHttpsOrTheLoopbackAddressAsItsBase) {
    struct Case {
        const char* what;
        json base;
        std::optional<std::string> refusal;
    };
    // The same text is expected for each refused base, whatever is wrong with it.
    const std::string BAD = "invalid parameters for `metadata.downloadPlaceNames`: `base` must be an https:// address";
    // The accepted ones go to a dataset "folder" that is a file, so nothing reaches a network.
    zorva_test::write_text(dir / "a-file", "");
    for (const auto& c : std::vector<Case>{
             {"a public plain http host", "http://example.com/export/dump/", BAD},
             {"the loopback address as a longer host", "http://127.0.0.1.example.com/", BAD},
             {"ftp", "ftp://127.0.0.1/", BAD},
             {"the loopback address with a port", "http://127.0.0.1:8/", std::nullopt},
             {"a number: the default base", 5, std::nullopt},
         }) {
        // A bad base is refused by the command itself. A good one is accepted, and the unusable
        // dataset path then fails in the download, which is how the two are told apart.
        const auto got = s.execute("metadata.downloadPlaceNames", {{"base", c.base}, {"dataset", (dir / "a-file").string()}});
        if (c.refusal) {
            EXPECT_EQ(got ? "accepted" : got.error().message(), *c.refusal) << c.what;
            continue;
        }
        ASSERT_TRUE(got) << c.what << ": " << got.error().message();
        const auto outcome = finished();
        // Fatal, since `std::get` below throws if the outcome is of another kind.
        ASSERT_TRUE(outcome && std::holds_alternative<pn::Failed>(*outcome)) << c.what;
        EXPECT_TRUE(std::get<pn::Failed>(*outcome).message.starts_with("Could not download the place names: could not create "))
            << std::get<pn::Failed>(*outcome).message;
    }
}

TEST_F(PlaceNames, OneDownloadAtATimeAndACancelledOne) {
    // The rest of the test relies on this download still running until it is cancelled; `hold` is
    // not among the dumps the fixture writes.
    ASSERT_TRUE(download("hold").is_object());
    EXPECT_EQ(refused("metadata.downloadPlaceNames", {{"base", server.base("good")}}),
              "invalid parameters for `metadata.downloadPlaceNames`: the place names are already downloading");
    EXPECT_EQ(run("metadata.placeNamesStatus")["downloading"], true);
    const auto task = task_of_kind("download");
    ASSERT_TRUE(task);
    // The list is copied before the cancel, because a download's task leaves the list when it
    // ends.
    const auto listed = s.activity.list();
    EXPECT_EQ(listed.back().label, "Downloading place names");
    EXPECT_EQ(listed.back().detail, "GeoNames");
    EXPECT_EQ(listed.back().unit, zorva::engine::Unit::bytes);
    // Only asks the download to stop; `finished` then waits until it has.
    ASSERT_TRUE(s.activity.cancel(*task));
    EXPECT_EQ(finished(), (pn::PlaceNamesOutcome{pn::Cancelled{}}));
    // `lastDownload` has two forms: a plain word after a cancel or a failure, an object with the
    // number of places after a success.
    EXPECT_EQ(run("metadata.placeNamesStatus")["lastDownload"], "cancelled");
    EXPECT_FALSE(fs::exists(dataset / "cities15000.txt"));
    // Accepted again once the first has ended.
    ASSERT_TRUE(download("good").is_object());
    EXPECT_EQ(finished(), (pn::PlaceNamesOutcome{pn::Done{3}}));
}

TEST_F(PlaceNames, AMissingCountryFileStillEndsDoneAndAnEmptyListKeepsTheEarlierDataset) {
    ASSERT_TRUE(download("nocountry").is_object());
    // Without the file of countries all three places still count, and no empty file is left in its
    // place.
    EXPECT_EQ(finished(), (pn::PlaceNamesOutcome{pn::Done{3}}));
    EXPECT_FALSE(fs::exists(dataset / "countryInfo.txt"));
    samples::add(s, [] {
        auto p = samples::photo(1);
        p.meta.gps = zm::finite_pair(45.75, 4.85, "gps").value();
        return p;
    }());
    select({1});
    // With a dry run nothing is written, so the photo serves only to show what would be found.
    const json found = run("metadata.reverseGeocode", {{"ids", {1}}, {"dryRun", true}});
    // With no table of countries the code itself stands in for the name; the division's name is
    // not affected.
    EXPECT_EQ(found["photos"][0]["place"]["country"], "FR");
    EXPECT_EQ(found["photos"][0]["place"]["state"], "Auvergne-Rhone-Alpes");

    // Kept to show that an unusable list is noticed before it replaces anything.
    const std::string earlier = zorva_test::read_text(dataset / "cities15000.txt");
    ASSERT_TRUE(download("empty").is_object());
    EXPECT_EQ(finished(), (pn::PlaceNamesOutcome{pn::Failed{
                              "Could not download the place names: the downloaded place list is empty. Check the "
                              "connection and try again."}}));
    EXPECT_EQ(zorva_test::read_text(dataset / "cities15000.txt"), earlier);
    const json status = run("metadata.placeNamesStatus");
    EXPECT_EQ(status["lastDownload"], "failed");
    // The outcome was taken above, but `shared->last` still holds it, and the status must report
    // that same message.
    EXPECT_EQ(status["lastError"], std::get<pn::Failed>(*s.place_names.shared->last).message);
}

TEST_F(PlaceNames, ADatasetInTheLibraryOrTheSettingsFolderIsRefused) {
    const fs::path library = dir / "library";
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(library, false));
    // A folder in the library, one in the settings folder, and the settings folder itself. The
    // default `settings/geonames` lies there as well, but other tests use it without naming a
    // `dataset`.
    for (const fs::path& inside : {library / "geonames", settings / "names", settings}) {
        const std::string got = refused("metadata.downloadPlaceNames", {{"base", server.base("good")}, {"dataset", inside.string()}});
        EXPECT_TRUE(got.starts_with("invalid parameters for `metadata.downloadPlaceNames`: ")) << got;
        // The refusal has to come before anything is created, the working folder included.
        EXPECT_FALSE(fs::exists(inside / "cities15000.txt")) << inside;
        EXPECT_FALSE(fs::exists(inside / ".download")) << inside;
    }
    EXPECT_FALSE(s.place_names.downloading());
    // A folder of the user's own is taken.
    ASSERT_TRUE(download("good", {{"dataset", (dir / "mine").string()}}).is_object());
    EXPECT_EQ(finished(), (pn::PlaceNamesOutcome{pn::Done{3}}));
    EXPECT_EQ(run("metadata.placeNamesStatus", {{"dataset", (dir / "mine").string()}})["downloaded"], true);
}

// The default city is empty, which counts as a place still to be filled.
zm::Photo located(std::uint64_t id, double lat, double lon, std::string_view city = "") {
    auto p = samples::photo(id);
    p.meta.gps = zm::finite_pair(lat, lon, "gps").value();
    p.meta.city = city;
    return p;
}

TEST_F(PlaceNames, FillsPlacesFromGpsInOneUndoStep) {
    select({1});
    samples::add(s, samples::photo(7));
    // No dataset has been downloaded yet either, so this also fixes the order of the checks: the
    // missing position is reported first.
    EXPECT_EQ(refused("metadata.reverseGeocode", {{"ids", {7}}}),
              "invalid parameters for `metadata.reverseGeocode`: none of these photos has a GPS position");
    samples::add(s, located(1, 45.75, 4.85));
    // Only the start and end of the message are compared; what stands in the brackets is left
    // open.
    const std::string missing = refused("metadata.reverseGeocode", {{"ids", {1}}});
    EXPECT_TRUE(missing.starts_with("invalid parameters for `metadata.reverseGeocode`: the place names aren't downloaded ("))
        << missing;
    EXPECT_TRUE(missing.ends_with("): download the place names first (Photo \u25b8 Download Place Names)")) << missing;

    ASSERT_TRUE(download("good").is_object());
    ASSERT_EQ(finished(), (pn::PlaceNamesOutcome{pn::Done{3}}));
    samples::add(s, located(2, 43.7, 7.26, " "));       // a City of a space is filled
    samples::add(s, located(3, 50.73, 7.1, "Beuel"));   // kept without overwrite
    samples::add(s, located(4, 0, 0));                  // more than 50 km from every city
    // About 1.4 km from the Lyon of the list, so it is found without an exact match.
    samples::add(s, located(5, 45.76, 4.86));
    samples::add(s, samples::photo(6));                 // no position

    const json dry = run("metadata.reverseGeocode", {{"ids", {1, 2, 3, 4, 5, 6}}, {"dryRun", true}});
    // Photos 1 to 5 have a position and are looked up; photo 4 has no city near enough, which
    // leaves four found. Photo 3 counts as changed although its City is kept, because its empty
    // state or country fields can still be filled.
    EXPECT_EQ(dry["looked"], 5);
    EXPECT_EQ(dry["found"], 4);
    EXPECT_EQ(dry["changed"], 4);
    // A dry run reports the same numbers as the real one but leaves both the undo stack and the
    // photos alone.
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->meta.city, "");

    const json filled = run("metadata.reverseGeocode", {{"ids", {1, 2, 3, 4, 5, 6}}});
    EXPECT_EQ(filled["changed"], 4);
    EXPECT_EQ(filled["attribution"], pn::ATTRIBUTION);
    std::vector<std::uint64_t> listed;
    for (const auto& p : filled["photos"]) listed.push_back(p["id"].get<std::uint64_t>());
    // Only photos with a place are listed, in the order of the ids: 4 and 6 are missing.
    EXPECT_EQ(listed, (std::vector<std::uint64_t>{1, 2, 3, 5}));
    // The distance is exactly zero because photo 1 has the very coordinates of Lyon's line. The
    // full name and the code of the country are given side by side.
    EXPECT_EQ(filled["photos"][0]["place"], (json{{"sublocation", ""}, {"city", "Lyon"}, {"state", "Auvergne-Rhone-Alpes"},
                                                  {"country", "France"}, {"iso", "FR"}, {"distance", 0.0}}));
    // Looks the photo up anew and returns a copy, so each call shows the state after the latest
    // command or undo.
    const auto meta = [&](std::uint64_t id) { return s.library.catalog.find_photo(zm::PhotoId{id})->meta; };
    EXPECT_EQ(meta(2).city, "Nice");
    EXPECT_EQ(meta(2).state, "Provence");
    // Keeping a City with text doesn't keep the photo out: the country is filled beside it.
    EXPECT_EQ(meta(3).city, "Beuel");
    EXPECT_EQ(meta(3).country, "Germany");
    EXPECT_EQ(meta(4).city, "");
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Reverse Geocode");

    // Nothing new to write: listed, not committed.
    const json again = run("metadata.reverseGeocode", {{"ids", {1, 2}}});
    EXPECT_EQ(again["found"], 2);
    EXPECT_EQ(again["changed"], 0);
    // A run that changes nothing must not leave an undo step that would do nothing.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);

    // With overwrite the City with text is replaced.
    const json over = run("metadata.reverseGeocode", {{"ids", {3}}, {"overwrite", true}});
    EXPECT_EQ(over["changed"], 1);
    EXPECT_EQ(meta(3).city, "Bonn");
    // Takes back the overwrite alone; the places from the first run are still there.
    run("edit.undo", nullptr);
    EXPECT_EQ(meta(3).city, "Beuel");

    // The second undo takes back the first run for all of its photos at once. The City of a space
    // has to return as a space and not as an empty text.
    run("edit.undo", nullptr);
    for (const std::uint64_t id : {1, 2, 5}) EXPECT_EQ(meta(id).country, "") << id;
    EXPECT_EQ(meta(2).city, " ");
    EXPECT_EQ(meta(3).country, "");
}

TEST_F(PlaceNames, FiveChangedPhotosAreOneUndoStep) {
    ASSERT_TRUE(download("good").is_object());
    ASSERT_EQ(finished(), (pn::PlaceNamesOutcome{pn::Done{3}}));
    // Latitudes 43.71 to 43.75, at most about 6 km north of Nice, so all five photos find it.
    for (std::uint64_t id = 1; id <= 5; ++id) samples::add(s, located(id, 43.7 + 0.01 * double(id), 7.26));
    select({1, 2, 3, 4, 5});
    // No ids are passed, so the command works on the selection made above.
    const json filled = run("metadata.reverseGeocode");
    EXPECT_EQ(filled["changed"], 5);
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(run("edit.undo", nullptr), (json{{"undone", "Reverse Geocode"}}));
    // Compares the whole metadata with a freshly built photo, so a field the undo forgot would
    // show even if the test doesn't name it.
    for (std::uint64_t id = 1; id <= 5; ++id)
        EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{id})->meta, located(id, 43.7 + 0.01 * double(id), 7.26).meta);
}

// A download over an earlier dataset, killed at random moments: the cities file and each
// optional file is always the earlier one or the new one, whole. The child downloads one
// dump and the other by turns, so that each moment falls within some replacement.
std::string numbered(char dump, int count) {
    // Names run `A0`, `A1` and so on, each place with coordinates of its own. They stay in range
    // for the counts used: the last of 4200 lies at about 66 degrees north, 68 east.
    std::string text;
    for (int i = 0; i < count; ++i) text += place_line(std::string(1, dump) + std::to_string(i), -60 + i * 0.03, i * 0.04 - 100, "FR", "84");
    return text;
}

TEST_F(PlaceNames, AKilledDownloadLeavesTheOldDatasetOrTheNewOneWhole) {
    // Each pair differs in content and length, so a cut or mixed file equals neither version.
    const std::string cities_a = numbered('A', 3000), cities_b = numbered('B', 4200);
    const std::string divisions_a = "FR.84\tAlpha\n", divisions_b = "FR.84\tBeta, a longer name\n";
    const std::string countries_a = "FR\tFRA\t250\tFR\tFrance A\n", countries_b = "FR\tFRA\t250\tFR\tFrance B, longer\n";
    // This same test runs in both processes: the parent starts it again with the variable set, and
    // the child takes this branch and doesn't go on to the part below.
    if (const char* child = std::getenv(CRASH_CHILD)) {
        // In the child: download by turns until killed; a line after each download.
        zorva::engine::Activity activity;
        auto task = activity.start("download", "test");
        const std::atomic<bool> cancel{false};
        const std::string port = child;
        // Round 0 fetches `b` over the `a` that the parent laid down, round 1 fetches `a` again,
        // so each download replaces different content.
        for (int round = 0;; ++round) {
            const auto started = std::chrono::steady_clock::now();
            // Called directly and not through the session, so it returns only when the download is
            // over. The dataset is the parent's, since this process has a temporary folder of its
            // own.
            const auto got = pn::download::run(fmt::format("http://127.0.0.1:{}/{}/", port, round % 2 ? "a" : "b"),
                                               std::getenv("ZORVA_PLACE_NAMES_DATASET"), cancel, task);
            if (!std::holds_alternative<std::uint64_t>(got)) {
                // Descriptor 9 is the number the parent asks for when it starts the child.
                // `dprintf` doesn't buffer, so the line is out even if the process is killed right
                // after it.
                dprintf(9, "failed %s\n", std::get<std::string>(got).c_str());
                return;
            }
            dprintf(9, "%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                            std::chrono::steady_clock::now() - started).count()));
        }
    }
    write_dump(dir / "serve" / "a", cities_a, divisions_a, countries_a);
    write_dump(dir / "serve" / "b", cities_b, divisions_b, countries_b);
    const std::string port = server.base("x").substr(17, server.base("x").size() - 17 - 3);
    // A fixed seed gives the same draws in each run, though the moments still shift with the
    // measured time.
    std::mt19937 random(246);
    for (int round = 0; round < 12; ++round) {
        // Each round starts from dataset `a` whole, so nothing a killed child left behind reaches
        // the next round.
        fs::remove_all(dataset);
        fs::create_directories(dataset);
        zorva_test::write_text(dataset / "cities15000.txt", cities_a);
        zorva_test::write_text(dataset / "admin1CodesASCII.txt", divisions_a);
        zorva_test::write_text(dataset / "countryInfo.txt", countries_a);
        const auto child = zorva_test::start_test_in_child(
            "PlaceNames.AKilledDownloadLeavesTheOldDatasetOrTheNewOneWhole",
            {{CRASH_CHILD, port}, {"ZORVA_PLACE_NAMES_DATASET", dataset.string()}}, 9);
        ASSERT_GT(child.pid, 0);
        // The first download's time, then a moment within the next two.
        std::string first;
        // Reads one byte at a time, to stop right at the first newline. If the child ends early,
        // `read` returns 0 and the check below sees an empty text.
        for (char c; ::read(child.out, &c, 1) == 1 && c != '\n';) first += c;
        ASSERT_FALSE(first.empty() || first.starts_with("failed")) << first;
        const long long took = std::stoll(first);
        // If the first download took 5000 microseconds, the wait is anything from 0 to 10000. That
        // reaches over the next two downloads, one in each direction.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(0, 2 * took)(random)));
        ::kill(child.pid, SIGKILL);
        // SIGKILL can't be handled, so the child does no clean-up. Waiting for it makes sure that
        // no write is still going on when the files are read.
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ::close(child.out);
        // Each file is judged by itself: the files are replaced one after another, so a new list
        // of cities beside an old table of countries is allowed.
        const auto cities = zorva_test::read_text(dataset / "cities15000.txt");
        EXPECT_TRUE(cities == cities_a || cities == cities_b) << "round " << round << ": " << cities.size() << " bytes";
        const auto divisions = zorva_test::read_text(dataset / "admin1CodesASCII.txt");
        EXPECT_TRUE(divisions == divisions_a || divisions == divisions_b) << "round " << round;
        const auto countries = zorva_test::read_text(dataset / "countryInfo.txt");
        EXPECT_TRUE(countries == countries_a || countries == countries_b) << "round " << round;
        // The dataset must also load as it lies, with whatever the killed download left beside it.
        const auto loaded = zorva::geocode::GeoNames::load(dataset);
        ASSERT_TRUE(loaded) << loaded.error().message();
        EXPECT_EQ(loaded->size(), cities == cities_a ? 3000u : 4200u);
        // Confirms the larger count straight from the text, so the size expected above doesn't
        // depend on which version survived.
        ASSERT_EQ(zorva::geocode::GeoNames::parse(cities_b).size(), 4200u);
    }
}

}  // namespace
