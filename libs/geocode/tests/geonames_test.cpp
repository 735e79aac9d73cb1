// The GeoNames texts read, the dataset folder loaded within its caps, and the nearest place
// against a brute-force numpy search.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/geocode/geonames.h"

namespace {

namespace gc = zorva::geocode;
using gc::GeoNames;
using gc::LatLon;

// One cities line in the GeoNames columns: id, name, ascii name, alternate names, latitude,
// longitude, feature class and code, country, other countries, division, and the rest.
std::string city_line(std::string_view name, std::string_view lat, std::string_view lon, std::string_view country = "US",
                      std::string_view admin1 = "CA") {
    // Latitude and longitude are taken as text so that a case can pass words or trailing letters.
    // The line ends in a line feed, so several calls can be joined into one file.
    return "1\t" + std::string(name) + "\tascii\talt,names\t" + std::string(lat) + "\t" + std::string(lon) + "\tP\tPPL\t" +
           std::string(country) + "\t\t" + std::string(admin1) + "\t\t\t\t0\t\t0\tEtc/UTC\t2024-01-01\n";
}

// 17 significant digits are enough for a double to survive the trip through text unchanged. The
// brute-force test depends on this twice: for the coordinates it hands to the parser and for
// comparing distances as strings.
std::string fixed(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

TEST(GeoNamesParse, KeepsTheLinesItCanUse) {
    // An empty `city` means that the line has to be dropped without an error; otherwise the line
    // must give exactly that one city.
    struct Case {
        const char* what;
        std::string line;
        std::optional<gc::City> city;
    };
    const std::string long_name(250, 'n');
    // The field count decides at nine, the country being the ninth column: 8 fields are dropped, 9
    // give a city with an empty division, and 11 supply the division as well. Other cases expect
    // white space trimmed around fields and country codes in upper case.
    const std::vector<Case> cases = {
        {"a whole line", city_line("Berlin", "52.5", "13.4", "DE", "16"), gc::City{"Berlin", "DE", "16", 52.5, 13.4}},
        {"latitude 91", city_line("North", "91", "0"), std::nullopt},
        {"longitude 180.5", city_line("East", "0", "180.5"), std::nullopt},
        {"latitude not a number", city_line("Nowhere", "north", "0"), std::nullopt},
        {"latitude with text after it", city_line("Nowhere", "10x", "0"), std::nullopt},
        {"latitude infinite", city_line("Far", "inf", "0"), std::nullopt},
        {"an empty name", city_line("", "1", "2"), std::nullopt},
        {"a name of white space", city_line(" \u00a0 ", "1", "2"), std::nullopt},
        {"8 fields", "1\tEight\ta\tb\t1\t2\tP\tPPL\n", std::nullopt},
        {"9 fields", "1\tNine\ta\tb\t1\t2\tP\tPPL\tit\n", gc::City{"Nine", "IT", "", 1, 2}},
        {"10 fields", "1\tTen\ta\tb\t1\t2\tP\tPPL\tIT\tFR\n", gc::City{"Ten", "IT", "", 1, 2}},
        {"11 fields, empty ones kept", "\t Eleven \t\t\t 3.5 \t-4\t\t\tno\t\t 07 ", gc::City{"Eleven", "NO", "07", 3.5, -4}},
        {"a carriage return before the line feed", "1\tCr\ta\tb\t1\t2\tP\tPPL\tGB\t\tENG\r\n", gc::City{"Cr", "GB", "ENG", 1, 2}},
        {"a name of 250 characters", city_line(long_name, "1", "2"), gc::City{std::string(200, 'n'), "US", "CA", 1, 2}},
        {"a name of 201 two-byte characters", city_line([] {
             // The cap on names counts characters, not bytes: 201 two-byte characters are 402
             // bytes, and the expected name keeps 200 of them, 400 bytes. A cut at 200 bytes would
             // leave only 100.
             std::string s;
             for (int i = 0; i < 201; ++i) s += "\u00e9";
             return s;
         }(), "1", "2"),
         gc::City{[] {
                      std::string s;
                      for (int i = 0; i < 200; ++i) s += "\u00e9";
                      return s;
                  }(),
                  "US", "CA", 1, 2}},
        {"bytes that are not UTF-8", city_line("Caf\xe9", "1", "2"), gc::City{"Caf\uFFFD", "US", "CA", 1, 2}},
    };
    for (const auto& c : cases) {
        const auto names = GeoNames::parse(c.line);
        if (!c.city) {
            EXPECT_EQ(names.size(), 0u) << c.what;
            continue;
        }
        // This has to be an ASSERT, since the next line reads element 0 and would run past an
        // empty list.
        ASSERT_EQ(names.size(), 1u) << c.what;
        EXPECT_EQ(names.cities()[0], *c.city) << c.what;
    }
}

TEST(GeoNamesParse, SplitsLinesAndNamesDivisionsAndCountries) {
    // The extra line feed after Lyon makes an empty line, which must not count as a city, and the
    // last line has no line feed at all, which must not lose it. That leaves four cities.
    const std::string cities = city_line("Lyon", "45.75", "4.85", "fr", "84") + "\n" + city_line("Nice", "43.7", "7.26", "FR", "93") +
                               city_line("Bonn", "50.73", "7.1", "DE", "07") + "1\tLast\ta\tb\t10\t10\tP\tPPL\tXX";
    // Divisions are keyed by country code, a dot and division code. The text also holds a line
    // without a tab, a name with spaces around it, and FR.84 twice with different spellings.
    const std::string divisions = "FR.84\tAuvergne-Rh\u00f4ne-Alpes\tAuvergne\t3037872\nno tab here\nFR.93\t Provence \n"
                                  "FR.84\tAuvergne-Rhone-Alpes\n";
    // The lines starting with # must not supply a name, the lower-case `fr` has to serve cities
    // coded FR, and the DE line stops before the name column, so Bonn's country falls back to its
    // code.
    const std::string countries = "#FR\tFRA\t250\tFR\tNot France\n#ISO\tISO3\nfr\tFRA\t250\tFR\tFrance\ttail\n"
                                  "DE\tDEU\t276\n";
    const auto names = GeoNames::parse(cities, divisions, countries);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names.cities()[3].name, "Last");
    struct Case {
        LatLon at;
        const char* city;
        const char* state;
        const char* country;
        const char* iso;
    };
    for (const auto& c : std::vector<Case>{
             {{45.75, 4.85}, "Lyon", "Auvergne-Rhone-Alpes", "France", "FR"},  // the later line wins
             {{43.7, 7.26}, "Nice", "Provence", "France", "FR"},
             {{50.73, 7.1}, "Bonn", "", "DE", "DE"},  // no division line, no country name
             {{10, 10}, "Last", "", "XX", "XX"},      // no division code
         }) {
        const auto place = names.reverse(c.at);
        ASSERT_TRUE(place) << c.city;
        // Each position is exactly that of a city, so the expected distance is 0 and the whole
        // Place can be compared at once.
        EXPECT_EQ(*place, (gc::Place{"", c.city, c.state, c.country, c.iso, 0})) << c.city;
    }
    // Without the optional texts, countries go by their codes.
    EXPECT_EQ(GeoNames::parse(cities).reverse({45.75, 4.85})->country, "FR");
}

// Two lines more than the cap are given, and the parser must stop there and keep what it has
// instead of failing.
TEST(GeoNamesParse, StopsAtTwoMillionCities) {
    std::string text;
    const std::string line = "1\tX\ta\tb\t1\t2\tP\tPPL\tUS\n";
    text.reserve(line.size() * (gc::MAX_CITIES + 2));
    for (std::size_t i = 0; i < gc::MAX_CITIES + 2; ++i) text += line;
    EXPECT_EQ(GeoNames::parse(text).size(), gc::MAX_CITIES);
}

// Latitude `metres` north of the equator along a meridian, where the haversine is the arc.
double north_of_equator(double metres) { return metres / 6'371'008.8 * 57.29577951308232; }

TEST(GeoNamesReverse, FindsTheNearestWithinFiftyKilometres) {
    // The cities sit where a plain comparison of degrees goes wrong: next to the 180th meridian,
    // on it, and beside both poles, where places far apart in longitude are close in metres.
    const auto names = GeoNames::parse(city_line("Origin", "0", "0", "GA", "") + city_line("West", "10", "-179.9", "FJ", "") +
                                       city_line("Top", "89.95", "100", "AQ", "") + city_line("Dateline", "-20", "180", "TO", "") +
                                       city_line("Bottom", "-89.99", "-45", "AQ", ""));
    struct Case {
        const char* what;
        LatLon at;
        std::optional<std::string> city;
        double distance;
    };
    // The distances can be worked out by hand at about 111,195 m to a degree. From 89.9, -80 to
    // Top at 89.95, 100 the way leads straight over the pole, 0.1 + 0.05 = 0.15 degrees or 16,679
    // m. From 179.9 to -179.9 is 0.2 degrees, which at latitude 10 shrinks by the cosine to about
    // 21,900 m.
    for (const auto& c : std::vector<Case>{
             {"49,999 m away", {north_of_equator(49'999), 0}, "Origin", 49'999},
             {"50,001 m away", {north_of_equator(50'001), 0}, std::nullopt, 0},
             {"across the 180th meridian", {10, 179.9}, "West", 21'900},
             {"at longitude 180 itself", {-20, -180}, "Dateline", 0},
             {"over the north pole", {89.9, -80}, "Top", 16'679},
             {"near the south pole", {-89.9, 120}, "Bottom", 12'197},
             {"latitude beyond 90", {90.5, 0}, std::nullopt, 0},
             {"longitude beyond 180", {0, 180.01}, std::nullopt, 0},
             {"not a number", {std::nan(""), 0}, std::nullopt, 0},
             {"nothing near", {40, 40}, std::nullopt, 0},
         }) {
        const auto place = names.reverse(c.at);
        ASSERT_EQ(place.has_value(), c.city.has_value()) << c.what;
        if (!place) continue;
        EXPECT_EQ(place->city, *c.city) << c.what;
        // The table's figures are rounded, so 50 m of slack is allowed here; the next check
        // demands that the distance itself is a whole number of metres.
        EXPECT_NEAR(place->distance, c.distance, 50) << c.what;
        EXPECT_EQ(place->distance, std::round(place->distance)) << c.what;
    }
    // The exact metre where it is known.
    EXPECT_EQ(names.reverse({north_of_equator(49'999), 0})->distance, 49'999);
}

TEST(GeoNamesReverse, EqualDistancesGoToTheLowerRowThenTheLowerCellThenTheEarlierLine) {
    // Listed so that file order alone would choose the other one.
    const auto rows = GeoNames::parse(city_line("Upper", "0.1", "0") + city_line("Lower", "-0.1", "0"));
    // Both cities are 0.1 degrees from the position, one to the north and one to the south. Upper
    // comes first in the file, yet the row of lower latitude wins.
    EXPECT_EQ(rows.reverse({0, 0})->city, "Lower");
    // The same latitude puts both in one row, 0.1 degrees to either side of the position, so the
    // cell further west decides.
    const auto cells = GeoNames::parse(city_line("Right", "0.5", "0.1") + city_line("Left", "0.5", "-0.1"));
    EXPECT_EQ(cells.reverse({0.5, 0})->city, "Left");
    // With identical coordinates neither row nor cell can tell them apart, and the order in the
    // file is all that is left.
    const auto lines = GeoNames::parse(city_line("First", "0.5", "0.5") + city_line("Second", "0.5", "0.5"));
    EXPECT_EQ(lines.reverse({0.6, 0.6})->city, "First");
}

// The same cities reach both sides: as text to the parser, and as raw doubles in a file to a
// Python script that searches them by brute force. The script's answers come back in a binary file
// and are compared one by one with reverse(), so its rule for ties has to agree as well.
TEST(GeoNamesReverse, EqualsABruteForceSearch) {
    // About 5,000 cities: scattered over the globe, crowded near both poles and either side of
    // the 180th meridian, some at the same place as an earlier one; then 100,000 positions,
    // half near a city.
    std::mt19937_64 random(246);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> cities;
    const auto add = [&](double lat, double lon) {
        cities.push_back(lat);
        cities.push_back(lon);
    };
    // The arcsine spreads the cities evenly over the sphere's area instead of crowding them at the
    // poles. A draw of 0.5 gives latitude 0 and one of 0.75 gives 30 degrees.
    for (int i = 0; i < 4000; ++i) add(std::asin(2 * unit(random) - 1) * 57.29577951308232, 360 * unit(random) - 180);
    for (int i = 0; i < 300; ++i) add(89 + unit(random), 360 * unit(random) - 180);
    for (int i = 0; i < 300; ++i) add(-89 - unit(random), 360 * unit(random) - 180);
    // Odd turns fall between 179.5 and 180, even ones between -180 and -179.5, so neighbours often
    // lie on opposite sides of the meridian.
    for (int i = 0; i < 300; ++i) add(120 * unit(random) - 60, (i % 2 ? 179.5 : -180) + 0.5 * unit(random));
    // These repeat cities 0, 7, 14 and so on up to 693, which makes exact ties. `add` takes its
    // arguments by value, so the vector may reallocate while its own elements are being copied.
    for (int i = 0; i < 100; ++i) add(cities[2 * i * 7], cities[2 * i * 7 + 1]);
    // The same point on the globe written with both longitudes, another tie. These are the last
    // two cities, numbers 5000 and 5001.
    add(0, 180);
    add(0, -180);
    const std::size_t count = cities.size() / 2;
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += city_line("C" + std::to_string(i), fixed(cities[2 * i]), fixed(cities[2 * i + 1]));
    std::vector<double> positions;
    for (int i = 0; i < 50'000; ++i) {
        positions.push_back(180 * unit(random) - 90);
        positions.push_back(360 * unit(random) - 180);
    }
    for (int i = 0; i < 50'000; ++i) {
        const std::size_t c = random() % count;
        // An offset of up to half a degree in latitude and one degree in longitude can leave the
        // valid range. Latitude is clamped at the pole, while longitude wraps round: 180.3 becomes
        // -179.7.
        positions.push_back(std::clamp(cities[2 * c] + unit(random) - 0.5, -90.0, 90.0));
        double lon = cities[2 * c + 1] + 2 * unit(random) - 1;
        positions.push_back(lon > 180 ? lon - 360 : lon < -180 ? lon + 360 : lon);
    }

    zorva_test::TempDir dir;
    const auto write = [&](const char* name, const std::vector<double>& values) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the script opens it.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(double)));
    };
    write("cities.f64", cities);
    write("positions.f64", positions);
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/nearest.py",
                                       "nearest " + zorva_test::shell_quote(dir / "cities.f64") + " " +
                                           zorva_test::shell_quote(dir / "positions.f64") + " " +
                                           zorva_test::shell_quote(dir / "nearest.bin"),
                                       out));
    const auto bytes = zorva_test::read_file(dir / "nearest.bin");
    const std::size_t n = positions.size() / 2;
    // The result is two arrays one after the other, not pairs: n 64-bit indices, then n doubles.
    // 100,000 positions make 1,600,000 bytes.
    ASSERT_EQ(bytes.size(), n * 16);
    std::vector<std::int64_t> index(n);
    std::vector<double> metres(n);
    std::memcpy(index.data(), bytes.data(), n * 8);
    std::memcpy(metres.data(), bytes.data() + n * 8, n * 8);

    const auto names = GeoNames::parse(text);
    // If the parser dropped a single line, its cities would no longer be the set the script
    // searched, and the comparison below would mean nothing.
    ASSERT_EQ(names.size(), count);
    std::size_t found = 0, differ = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto place = names.reverse({positions[2 * i], positions[2 * i + 1]});
        // A negative index is the script's way of saying that no city is near enough. Otherwise
        // the city's number and its distance go into one string, so both must agree exactly.
        const std::string want = index[i] < 0 ? "none" : "C" + std::to_string(index[i]) + " " + fixed(metres[i]);
        const std::string got = place ? place->city + " " + fixed(place->distance) : "none";
        found += place.has_value();
        // Only the first ten differences are printed, but `differ` goes on counting past them for
        // the check after the loop.
        if (got != want && differ++ < 10) ADD_FAILURE() << "at " << positions[2 * i] << ", " << positions[2 * i + 1] << ": " << got << ", brute force " << want;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(found, 25'000u);  // the comparison covers places found, not only none
}

// A file of `size` bytes that takes no room on the disk.
void sparse_file(const std::filesystem::path& path, std::uint64_t size) {
    // Truncating replaces any file already there, which the load test uses to swap a small file
    // for an oversized one. ftruncate then sets the length without writing data.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// The steps share one folder and build on each other: nothing there, a cities file without a
// usable place, a full set, and then files grown past their caps.
TEST(GeoNamesLoad, ReadsTheFolderWithinItsCaps) {
    zorva_test::TempDir dir;
    const auto missing = GeoNames::load(dir / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().reason(), gc::GeocodeError::Reason::Missing);
    EXPECT_EQ(missing.error().message(), "the place names aren't downloaded (No such file or directory)");

    // A comment line and a city with an empty name: the file can be read, but nothing in it is a
    // place. That must be told apart from a missing file.
    zorva_test::write_text(dir / "cities15000.txt", "# nothing\n1\t\ta\tb\t1\t2\tP\tPPL\tUS\n");
    const auto empty = GeoNames::load(dir.path());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), gc::GeocodeError::invalid("the place names file holds no places"));

    zorva_test::write_text(dir / "cities15000.txt", city_line("Oslo", "59.9", "10.75", "NO", "12"));
    zorva_test::write_text(dir / "admin1CodesASCII.txt", "NO.12\tOslo County\n");
    zorva_test::write_text(dir / "countryInfo.txt", "NO\tNOR\t578\tNO\tNorway\n");
    auto loaded = GeoNames::load(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(*loaded->reverse({59.9, 10.75}), (gc::Place{"", "Oslo", "Oslo County", "Norway", "NO", 0}));

    // An optional file over its cap counts as absent; a cities file over its cap is refused.
    sparse_file(dir / "countryInfo.txt", gc::MAX_OPTIONAL_BYTES + 1);
    loaded = GeoNames::load(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->reverse({59.9, 10.75})->country, "NO");
    // This overwrites the Oslo file, so it has to stay the last step.
    sparse_file(dir / "cities15000.txt", gc::MAX_CITIES_BYTES + 1);
    EXPECT_EQ(GeoNames::load(dir.path()).error(), gc::GeocodeError::invalid("the place names file is too large"));
}

}  // namespace
