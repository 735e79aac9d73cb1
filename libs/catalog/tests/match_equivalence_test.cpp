// Matching answers over a wide table of photos × rules, search words and filter texts,
// held against answers recorded from the plain evaluator (one that folds and copies every
// text it compares). The prepared fast paths must give exactly those answers, also for
// texts where folding is not plain ASCII lower-casing: composed characters, the Kelvin
// sign, a dotted capital I, a final sigma, white space outside ASCII, broken UTF-8.
//
// The recorded answers live in data/match_answers.txt: one line per case, "key<TAB>hex",
// the hex holding one bit per photo (or per value and photo), most significant first.
// Set ZORVA_RECORD_MATCH_ANSWERS to a file name to write the current answers there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "query_fixture.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/text.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/catalog/rules/rule_set.h"

namespace {

using namespace zorva_test;
namespace zr = zorva::catalog::rules;
using nlohmann::json;

// A fixed present: rules such as "in the last 5 years" would otherwise change their answers as
// time passes and no longer fit the recorded ones.
constexpr const char* MATCH_NOW = "2026-08-14T12:00:00";

// The order of the photos is part of the recorded format, since a photo's position decides its
// bit. Adding, removing or moving one shifts the bits of every value after it, so the answers then
// have to be recorded again. Ids follow the position, starting at 1.
std::vector<zm::Photo> photos() {
    std::vector<zm::Photo> out;
    const auto add = [&](std::string name) -> zm::Photo& {
        // The returned reference points into the growing vector and may dangle after the next add,
        // which is why each photo is filled in within a block of its own.
        out.push_back(photo(out.size() + 1, std::move(name)));
        return out.back();
    };
    {
        zm::Photo& p = add("IMG_0042.CR3");
        p.format = "CR3";
        p.kind = zm::MediaKind::Raw;
        // 4 days and 1.5 hours before MATCH_NOW, close to the edge of the four-day value tried on
        // dates.
        p.captured = "2026-08-10T10:30:00";
        p.rating = 4;
        p.flag = zm::Flag::Pick;
        p.label = zm::ColorLabel::Red;
        p.meta.title = "Sunset at the Beach";
        p.meta.camera = "Canon EOS R5";
        p.meta.lens = "RF 24-70mm F2.8 L IS USM";
        p.meta.iso = 400;
        p.meta.aperture = 2.8f;
        p.meta.focal_mm = 35.0f;
        p.meta.shutter = "1/250";
        p.meta.keywords = {"Travel|Spain", "Beach", "Dogs"};
        p.meta.regions = {face("Ann Lee"), face("Bob")};
        p.meta.location = "Playa";
        p.meta.city = "C\u00e1diz";
        p.meta.country = "Spain";
    }
    {
        zm::Photo& p = add("\u00c4rger-HDR.jpg");  // a composed capital
        // The same minute as one of the date values tried, 2024-05-17 10:00, and within the
        // shorter forms 2024-05 and 2024.
        p.captured = "2024-05-17T10:00:00";
        p.meta.title = "  Caf\u00e9 at NIGHT ";
        p.meta.caption = "Cafe\u0301 owner";  // e and a combining acute: folds to the composed form
        p.meta.camera = "Canon EOS 5D Mark IV";
        // Set but empty, unlike the photos whose lens is not assigned here at all.
        p.meta.lens = "";
        p.meta.keywords = {"Travel|France", " Caf\u00e9s ", "\u00dcnter|Stra\u00dfe"};
        p.meta.iso = 1600;
        p.label = zm::ColorLabel::Yellow;
        p.rating = 2;
    }
    {
        zm::Photo& p = add("\u03a3\u039f\u03a6\u0399\u0391\u03a3.jpg");  // capital sigmas, one final
        // The last second of 2019, at the far end of the year that opens one of the date ranges
        // tried.
        p.captured = "2019-12-31T23:59:59";
        p.meta.title = "\u212aelvin scale";  // the Kelvin sign lower-cases to an ASCII k
        p.meta.camera = "Sony ILCE-7M4";
        p.meta.lens = "FE 85mm F1.8";
        p.meta.keywords = {"Portrait", "\u0130stanbul"};  // a dotted capital I lower-cases to two characters
        // Two faces that become the same name once trimmed and lower-cased, with a letter outside
        // ASCII at the front.
        p.meta.regions = {face(" \u00c5sa "), face("\u00e5sa")};
        p.rating = 5;
        p.flag = zm::Flag::Reject;
        p.meta.aperture = 1.8f;
        p.meta.focal_mm = 85.0f;
        p.meta.shutter = "1/8000";
    }
    {
        zm::Photo& p = add("beach\u00a0day.png");  // a no-break space
        p.format = "PNG";
        p.meta.title = "\u00a0Beach\u3000";  // white space outside ASCII at both ends
        p.meta.caption = "  ";
        p.meta.camera = "Canon EOS R5 ";  // a trailing blank
        // An empty keyword, a blank one, and a level with a blank before its separator, as opposed
        // to the tidy Travel|Spain of the first photo.
        p.meta.keywords = {"", " ", "travel |spain"};
        p.rating = 1;
        p.copy_of = zm::PhotoId{1};
        p.copy_name = "Crop B";
    }
    {
        zm::Photo& p = add("bad\xff\xfeutf8.jpg");  // broken UTF-8
        // Ends in a lead byte with nothing after it. The keyword Travel below breaks off after two
        // bytes of a three-byte character, and the two bytes in the file name never occur in valid
        // UTF-8.
        p.meta.title = "Beach\xc3";
        p.meta.camera = "NIKON Z 8";
        p.meta.lens = "NIKKOR Z 24-120mm f/4 S";
        p.meta.keywords = {"Travel\xe2\x82", "DOGS|Puppies"};
        p.meta.iso = 100;
        // 27 hours before MATCH_NOW, and edited 4 hours before, so short windows such as 30 hours
        // have something to find.
        p.imported = "2026-08-13T09:00:00";
        p.edited = "2026-08-14T08:00:00";
    }
    {
        zm::Photo& p = add("pano-hdr-pano.tif");
        p.format = "TIF";
        // Has backslashes and a folder with a blank; the values tried spell the same part of the
        // path with both kinds of slash.
        p.source = zm::Source::file("C:\\Users\\Ann\\My Photos\\2026\\pano-hdr-pano.tif");
        // Carries a fraction of a second and an offset from UTC, which the other dates do not.
        p.captured = "2026-08-14T11:00:00.5+02:00";
        p.meta.title = "straße";
        // Lower-casing alone does not turn ß into ss. With both spellings on one photo, and both
        // among the texts searched for, the answers show which one was matched.
        p.meta.caption = "STRASSE";
        p.meta.camera = "FUJIFILM X-T5";
        p.meta.lens = "XF33mmF1.4 R LM WR";
        p.meta.location = "Berlin";
        p.meta.state = "Berlin";
        p.meta.alt_text = "A street";
        p.meta.creator = "Ann";
        p.meta.copyright = "\u00a9 Ann";
        p.meta.copyright_status = zm::CopyrightStatus::Copyrighted;
        p.meta.keywords = {"City|Night", "city"};
        p.meta.gps = *zm::finite_pair(52.5, 13.4, "gps");
        p.label = zm::ColorLabel::Blue;
        p.rating = 3;
    }
    {
        zm::Photo& p = add("video.MOV");
        p.format = "MOV";
        p.kind = zm::MediaKind::Video;
        // This length and the 0.75 of the analysis below are also among the number values, so
        // equality has exact hits to find.
        p.duration = *zm::Finite<double>::make(12.5, "duration");
        p.width = 1920;
        p.height = 1080;
        p.meta.title = "Morning hike";
        p.meta.camera = "iPhone 15 Pro";
        p.analysis = *zm::Analysis::make(0.75f, 0.0f, std::nullopt, false);
        p.label = zm::ColorLabel::Purple;
    }
    {
        zm::Photo& p = add("");  // nothing at all
        p.format = "";
        // 30 pixels taller than wide, so nearly but not quite square.
        p.width = 4000;
        p.height = 4030;
        p.analysis = *zm::Analysis::make(0.5f, 0.0f, 2u, false);
    }
    {
        zm::Photo& p = add("IMG_9.jpg");
        // Empty text in place of a date, to go with the empty date value that is tried.
        p.captured = "";
        p.meta.title = "Route 66";
        p.meta.caption = "i\u0307 dotted";
        // The camera of the first photo in lower case. With the trailing blank of the fourth,
        // there are three spellings of one model to tell apart or bring together.
        p.meta.camera = "canon eos r5";
        p.meta.keywords = {"Animals|Dogs", "Family", "Travel"};
        p.meta.regions = {face("Ann Lee")};
        p.label = zm::ColorLabel::Green;
        // Photos share their develop settings through a wrapper, so the values are set on a plain
        // object first and wrapped afterwards.
        zm::DevelopSettings mono;
        mono.treatment = zorva::develop::settings::Treatment::Bw;
        mono.crop.geometry.angle = 1.5;
        p.develop = zm::SharedSettings(mono);
        p.meta.focal_mm = 24.0f;
        p.meta.aperture = 4.0f;
        p.meta.iso = 800;
    }
    {
        zm::Photo& p = add("\u03c3\u03bf\u03c6\u03b9\u03b1.CR3");
        p.format = "CR3";
        p.captured = "2026-07-01T00:00:00";
        p.meta.title = "\u039f\u0394\u039f\u03a3 \u03a3";  // a lone capital sigma
        p.meta.camera = "Canon EOS 5D Mark IV";
        // Has the parent as a keyword of its own and also as the first level of a deeper path.
        p.meta.keywords = {"travel", "Travel|Japan|Kyoto"};
        p.meta.iso = 3200;
        p.rating = 3;
    }
    return out;
}

// Values a rule of each kind is tried with.
std::vector<json> values_for(zr::Kind kind) {
    // Like the photos, the values of a kind have fixed places in the recorded bits, so a change in
    // this order makes the recorded answers of that kind useless.
    switch (kind.tag()) {
        case zr::Kind::Text:
        case zr::Kind::Keywords:
            return {"beach",   " EOS ",        "eos r5",   "",          nullptr,         5,          "\u00e4rger",
                    "stra\u00dfe", "strasse", "\u03c3\u03bf\u03c6\u03b9\u03b1\u03c2", "kelvin", "\u0130stanbul",
                    "i\u0307", "caf\u00e9",   "dogs",     "travel|spain", "travel",     "img_",     ".cr3",
                    "...CR3",  "my photos/2026", "photos\\2026", "canon eos 5d mark iv", "\u00e5sa", "ann lee",
                    "a",       "night",        "beach\u00a0day", true};
        case zr::Kind::Number:
            // Besides plain numbers there are texts with units or fractions, ranges in both
            // directions and one with a single end. "1/250" and 0.004 are the same number in two
            // forms.
            return {0, 2, 3.5, "f/2.8", "35 mm", "abc", nullptr, json::array({1, 3}), json::array({3, 1}),
                    json::array({1}), 100, 1600, "1/250", 0.004, 24, 12.5, 0.75, 6000, "1e3"};
        case zr::Kind::Date:
            // Dates of growing precision, ranges including a reversed one, and counts of time for
            // the relative operators: bare, as text, or with a unit that may be missing, unknown
            // or written with a capital. -1 and 1e300 lie far outside any useful count.
            return {"2024",
                    "2024-05",
                    "2024-05-17",
                    "2024-05-17 10:00",
                    "2026-08-10T10:30:00",
                    "2026-08",
                    "bogus",
                    "",
                    2026,
                    json::array({"2024-01", "2026-08"}),
                    json::array({"2019", "2024-05-17"}),
                    json::array({"2026-09", "2026-08"}),
                    7,
                    "4",
                    json{{"n", 5}, {"unit", "years"}},
                    json{{"n", 2}, {"unit", "Weeks"}},
                    json{{"n", 30}, {"unit", "hours"}},
                    json{{"n", 0}},
                    json{{"n", 3}, {"unit", "fortnights"}},
                    json{{"unit", "days"}},
                    -1,
                    1e300,
                    nullptr};
        // Albums 1 to 3 exist in the test catalog and 99 does not; the others are a text, a
        // fraction and null where an id is expected.
        case zr::Kind::Album: return {1, 2, 3, 99, "1", 1.5, nullptr};
        case zr::Kind::Choice: {
            std::vector<json> out{"PICK", " picked ", "Rejected", "client picks", "maybe", 5, nullptr, "public domain",
                                  "none", "RAW"};
            // The kind's own keys come after the fixed spellings, so a new choice lengthens the
            // answers recorded for each field of that kind.
            for (const auto& c : kind.choices()) out.emplace_back(std::string(c.key));
            return out;
        }
        case zr::Kind::Bool: return {true, false, nullptr, "yes", " No ", "maybe", 1, 2};
    }
    // Left for a tag that the switch does not handle; a field of such a kind would be tried with
    // no values.
    return {};
}

TestCatalog catalog() {
    TestCatalog c;
    // Membership given by ids: photos 1, 3 and 5.
    c.add_plain(1, "Plain", {1, 3, 5});
    zq::Filter smart;
    // Membership worked out by rules, so the album rule has to evaluate another rule set for each
    // photo. Ratings alone bring in photos 1 and 3, with 4 and 5 stars.
    smart.rule_set = zr::RuleSet{zr::Match::Any, {zr::Rule::field_of("rating", "gte", 4),
                                                  zr::Rule::field_of("keywords", "is", "dogs")}};
    c.add_smart(2, smart);
    c.add_folder(3, "Folder");
    c.stacked = {zm::PhotoId{2}, zm::PhotoId{6}};
    // Gives the yellow label a name of the user's own, which the rules look for as "client picks".
    // Photo 2 carries that label.
    c.label_names[zm::ColorLabel::Yellow] = "Client Picks";
    return c;
}

std::string hex_of(const std::vector<bool>& bits) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bits.size(); i += 4) {
        int d = 0;
        // The first bit of a group becomes the highest, and a short last group is filled up with
        // zeros. Ten photos of which 1, 3 and 5 match are 1010 1000 00, which gives a80.
        for (std::size_t k = 0; k < 4; ++k) d = d * 2 + (i + k < bits.size() && bits[i + k] ? 1 : 0);
        out += DIGITS[d];
    }
    return out;
}

std::map<std::string, std::string> recorded() {
    std::map<std::string, std::string> out;
    // Opened in binary because keys can hold any bytes, even broken UTF-8. If the file is missing,
    // the map stays empty and each check then fails for want of a recorded answer.
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/match_answers.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        // Lines without a tab are skipped. emplace keeps the first line of a key, so a repeated
        // key further down changes nothing.
        if (tab != std::string::npos) out.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return out;
}

// Collects answers per case and compares them with the recorded ones, naming the first
// differing value and photo.
class Answers {
public:
    // The number of photos is what turns a bit's place back into a value and a photo.
    explicit Answers(std::size_t photos) : photos_(photos), recorded_(recorded()) {}

    // The bits must run value by value, with all photos of the first value before those of the
    // second, and value_names needs one entry per value. Eight yes/no values over ten photos, for
    // example, are 80 bits or 20 hex digits.
    void check(const std::string& key, const std::vector<bool>& bits, const std::vector<std::string>& value_names) {
        // Collected before any comparison, so new cases and changed answers are written out too
        // when recording.
        lines_ += key + "\t" + hex_of(bits) + "\n";
        const auto it = recorded_.find(key);
        if (it == recorded_.end()) {
            ADD_FAILURE() << "no recorded answers for " << key;
            return;
        }
        const std::string hex = hex_of(bits);
        if (hex == it->second) return;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            // Four bits share a digit. Bit 13 lies in digit 3 and is shifted down by 2; with ten
            // photos it belongs to the second value and photo 4.
            const int digit = std::stoi(it->second.substr(i / 4, 1), nullptr, 16);
            const bool was = (digit >> (3 - i % 4)) & 1;
            if (was != bits[i]) {
                ADD_FAILURE() << key << ": value " << value_names[i / photos_] << ", photo " << i % photos_ + 1
                              << " now answers " << bits[i] << ", recorded " << was;
                return;
            }
        }
    }

    ~Answers() {
        // Each test has its own object, so the file is opened for appending and they all end up in
        // it. A file left from an earlier run grows and is not replaced, and since the reader
        // keeps the first line of a key, the old answers would then win.
        if (const char* path = std::getenv("ZORVA_RECORD_MATCH_ANSWERS")) std::ofstream(path, std::ios::app) << lines_;
    }

private:
    std::size_t photos_;
    std::map<std::string, std::string> recorded_;
    std::string lines_;
};

// Every field with every operator of its kind (and one it has not), each with every value
// of its kind, through the rule set alone and through a prepared filter.
TEST(MatchEquivalence, RulesOfEveryField) {
    const auto table = photos();
    const TestCatalog cat = catalog();
    Answers answers(table.size());
    // Driven by the list of fields itself: a new field or operator is picked up here and fails
    // until answers for it are recorded.
    for (const auto& info : zr::fields()) {
        const auto values = values_for(info.kind);
        std::vector<std::string> names;
        // The JSON text keeps the text "1" and the number 1 apart in a failure message.
        for (const auto& v : values) names.push_back(v.dump());
        std::vector<std::string> ops;
        for (const auto& o : info.kind.ops()) ops.emplace_back(o.key);
        ops.emplace_back("has");
        for (const auto& op : ops) {
            std::vector<bool> direct, prepared;
            for (const auto& v : values) {
                zq::Filter f;
                f.rule_set = zr::RuleSet{zr::Match::All, {zr::Rule::field_of(std::string(info.key), op, v)}};
                // Prepared once and then used for all photos, with the same present as the direct
                // evaluation below.
                const auto prep = f.prepare(MATCH_NOW);
                for (const auto& p : table) {
                    direct.push_back(f.rule_set->matches(p, cat, MATCH_NOW));
                    prepared.push_back(f.matches_in(p, cat, prep));
                }
            }
            const std::string key = "rule " + std::string(info.key) + " " + op;
            answers.check(key, direct, names);
            // Held against the same line as the direct answers, so the two ways must agree with
            // each other as well as with the record.
            answers.check(key, prepared, names);
        }
    }
}

// Groups, modes and the present read from a scope instead of being given.
TEST(MatchEquivalence, RuleSetsCombined) {
    using zr::Match;
    using zr::Rule;
    using zr::RuleSet;
    const auto table = photos();
    const TestCatalog cat = catalog();
    Answers answers(table.size());
    // "nested" accepts photos that have the renamed label or were not captured in the last 30
    // days, and of those just the ones that are not videos. "empty any" pins the answer of a group
    // without rules, where there is nothing to match.
    const std::vector<std::pair<std::string, RuleSet>> sets = {
        {"five", RuleSet{Match::All,
                         {Rule::field_of("rating", "gte", 2), Rule::field_of("keywords", "is", "spain"),
                          Rule::field_of("camera", "contains", "canon"), Rule::field_of("iso", "lte", 1600),
                          Rule::field_of("captureDate", "inLast", json{{"n", 5}, {"unit", "years"}})}}},
        {"any", RuleSet{Match::Any, {Rule::field_of("title", "contains", "beach"), Rule::field_of("album", "is", 2)}}},
        {"none", RuleSet{Match::None, {Rule::field_of("text", "contains", "canon"), Rule::field_of("flag", "is", "pick")}}},
        {"nested", RuleSet{Match::All,
                           {Rule::group_of(RuleSet{Match::Any, {Rule::field_of("label", "is", "client picks"),
                                                                Rule::field_of("captureDate", "notInLast", 30)}}),
                            Rule::group_of(RuleSet{Match::None, {Rule::field_of("kind", "is", "video")}})}}},
        {"empty any", RuleSet{Match::Any, {}}},
    };
    for (const auto& [name, set] : sets) {
        zq::Filter f;
        f.rule_set = set;
        std::vector<bool> scoped, prepared;
        {
            // Has to stay alive through preparing and matching, since neither call below is given
            // a time. The block ends it before the answers are compared.
            const zr::NowScope now(MATCH_NOW);
            const auto prep = f.prepare();
            for (const auto& p : table) {
                scoped.push_back(set.matches(p, cat));
                prepared.push_back(f.matches_in(p, cat, prep));
            }
        }
        // A set counts as a single value, so one name is enough and there is one bit per photo.
        answers.check("set " + name, scoped, {name});
        answers.check("set " + name, prepared, {name});
    }
}

// Words of the free-text search, alone, through a prepared filter and one prepared by hand
// without its words.
TEST(MatchEquivalence, SearchWords) {
    // Next to plain words there are prefixed ones with comparisons, prefixes in capitals, and some
    // that lead nowhere: an unknown prefix, an unknown flag, a flag without a value. Blank and
    // broken texts are here because a search box can deliver them while someone types.
    const std::vector<std::string> words = {
        "beach",        "EOS",         "eos r5",        "rating:>3",      "Rating:4",      "stars:<2",
        "iso:=1600",    "iso:<800",    "f:<2.8",        "focal:85",       "kw:travel",     "KW:Travel|Spain",
        "keyword:dogs", "kw:\u00fcnter", "kw:caf\u00e9s", "who:ann lee",   "person:\u00c5SA", "flag:",
        "flag:pick",    "flag:maybe",  "label:RED",     "color:yellow",   "type:raw",      "kind:VIDEO",
        "date:2024",    "date:2024-05-17T10", "name:img", "file:\u00e4rger", "lens:f2.8",   "camera:eos",
        "edited:no",    "copy:yes",    "virtual:no",    "foo:bar",        "-beach",        "\u00e4rger",
        "stra\u00dfe",  "strasse",     "\u03c3\u03bf\u03c6\u03b9\u03b1\u03c2", "kelvin", "\u212aelvin",
        "i\u0307stanbul", "istanbul", "caf\u00e9",  "cafe",           "Cafe\u0301",    "cr3",
        "png",          "day",         "\u00a0",        "  ",             "utf8",          "\xff",
        "night",        "\u03c3",      "spain japan",   "img_0042.cr3",   "24-70mm",       "x-t5",
    };
    const auto table = photos();
    const TestCatalog cat = catalog();
    Answers answers(table.size());
    for (const auto& w : words) {
        zq::Filter f;
        f.text = w;
        const auto prep = f.prepare(MATCH_NOW);
        // Made without the filter, so it knows nothing of the word. Matching must then work the
        // word out by itself and still reach the prepared answer.
        const zq::Prepared bare;
        std::vector<bool> prepared, unprepared;
        for (const auto& p : table) {
            prepared.push_back(f.matches_in(p, cat, prep));
            unprepared.push_back(f.matches_in(p, cat, bare));
        }
        answers.check("word " + w, prepared, {w});
        answers.check("word " + w, unprepared, {w});
    }
}

// The filter's own text conditions: lens, keyword, person and camera.
TEST(MatchEquivalence, FilterTexts) {
    // A trailing blank and a trailing separator are included, next to the same texts without them,
    // since these conditions may treat the ends of a text differently from the free search.
    const std::vector<std::string> texts = {
        "eos",   "EOS R5",  "canon eos r5", "Canon EOS R5 ", "f2.8",   "travel",  "Travel|Spain", "travel|",
        "dogs",  "\u00fcnter", "caf\u00e9s", "ann lee", " \u00e5sa ", "\u00c5SA", "",       "70MM",    "\u0130stanbul",
        "city",  "NIKKOR",  "xf33",         "FE",
    };
    const auto table = photos();
    const TestCatalog cat = catalog();
    Answers answers(table.size());
    for (const auto& t : texts) {
        // Each text goes to all four conditions, also where it makes little sense, so a person's
        // name is tried as a lens too.
        for (const char* field : {"lens", "keyword", "person", "camera"}) {
            zq::Filter f;
            // A view, so the comparisons below look at characters and not at pointers. The chain
            // of conditionals yields the chosen member itself, which is what makes the assignment
            // to it possible.
            const std::string_view which = field;
            (which == "lens" ? f.lens : which == "keyword" ? f.keyword : which == "person" ? f.person : f.camera) = t;
            const auto prep = f.prepare(MATCH_NOW);
            std::vector<bool> bits;
            for (const auto& p : table) bits.push_back(f.matches_in(p, cat, prep));
            answers.check(std::string("filter ") + field + " " + t, bits, {t});
        }
    }
}

// The search of one folded word in a text, on texts where an ASCII hit is not a hit of
// the folded text (a combining mark after it) and where folding makes ASCII out of other
// characters; the reference folds the whole text and looks.
TEST(MatchEquivalence, FoldedSearchAgainstFoldingTheWholeText) {
    // In "Cafe" with a combining acute, the plain letters cafe are there byte for byte, but
    // folding joins the accent to the e and the word is gone; a second, plain cafe after it is a
    // true hit. The < with a stroke shows the same for punctuation. One literal is split in two
    // because its hex escape would otherwise swallow the letters abc, and the last text gives its
    // length so that the zero byte does not end it.
    const std::vector<std::string> texts = {
        "Cafe\u0301",      "Cafe\u0301 cafe", "CAFE\u0301CAFE", "x<\u0338y",     "a\u212a",        "ABC\xff",
        "abc\xcc",         "\xcc\x81" "abc", "\u0130stanbul", "\u03a3\u0391\u03a3", "plain text", "",
        "e\u0301e",        "\u00e9",          "E\u0301",        "ae\u0301ae",     "Stra\u00dfe STRASSE",
        // Words across eight-byte runs, and the bytes next to the capitals, which stay.
        "xxxxxxxCAFE",      "abcdefghCafeXYZ",  "0123456@[`{ABCZaz", "PLAIN TEXT PLAIN TEXT PLAIN TEX\u00e9",
        std::string("nul\0cafe", 8),
    };
    // Lengths run from nothing to several words, and the characters around the capitals and small
    // letters are looked for on their own.
    const std::vector<std::string> words = {"cafe", "caf\u00e9", "<", "\u226e", "ak", "abc", "i", "i\u0307",
                                            "\u03c3", "\u03c2", "e", "\u00e9", "ae", "plain", "", "strasse",
                                            "stra\u00dfe", "text x", "@[", "`{", "abcz", "@", "`", "{", "text pl", "cafexyz", "tex\u00e9"};
    for (const auto& t : texts) {
        for (const auto& w : words) {
            // text_matches is handed a word that is folded already, so the folding happens here.
            const std::string folded = zq::fold_text(w);
            // No recorded answers are needed in this test, as the reference is worked out on the
            // spot. An empty word is found in any text, the empty one included, and text_matches
            // has to say so too.
            const bool expected = zq::fold_text(t).find(folded) != std::string::npos;
            // With just the file name filled in, a hit can come from no other text of the photo.
            const zq::PhotoText text{.file_name = t};
            EXPECT_EQ(zq::text_matches(text, folded), expected) << "\"" << t << "\" with \"" << w << "\"";
        }
    }
}

}  // namespace
