// Filtering and sorting libraries of 100,000 and 500,000 photos on one core (run it under
// `taskset -c N`): a text search, one- to four-character searches, a rating filter, a
// keyword filter, a smart album of five rules, search words and everything, each followed
// by the default sort (newest capture first). The filter_and_sort cases time one whole
// query through the catalog as the browser runs it, from its index ("index") and by its
// walk over every photo ("walk"); the sqlite cases answer the same filter and sort as one
// statement of SQLite holding the same rows in memory, with an FTS5 trigram table over the
// search texts and B-tree indexes on the filtered and sorted columns (each statement and
// its query plan printed once). The filter_only cases time the walk's matching alone.
// index_build times building the index at open (not destroying it: an open keeps it);
// index_update_after_retitle one photo's retitle told to the index. The memory counters give
// the index's bytes and the bytes of SQLite's FTS5 table and indexes.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <random>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/index/query_index.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/catalog/rules/evaluate.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zq = zorva::catalog::query;
namespace zr = zorva::catalog::rules;
namespace zc = zorva::catalog;
namespace zo = zorva::catalog::ops;
namespace zi = zorva::catalog::index;

constexpr std::size_t PHOTOS = 500'000;
constexpr std::array<std::size_t, 2> SIZES{100'000, 500'000};

// A library without albums or stacks: every rule here reads the photo alone.
class NoAlbums : public zq::CatalogContext {
public:
    const zm::Album* album(zm::AlbumId) const override { return nullptr; }
    bool album_contains(zm::AlbumId, const zm::Photo&) const override { return false; }
    bool album_reaches(zm::AlbumId, zm::AlbumId) const override { return false; }
    bool in_stack(zm::PhotoId) const override { return false; }
    std::optional<zm::ColorLabel> label_from_name(std::string_view) const override { return std::nullopt; }
    std::optional<std::string_view> label_name(zm::ColorLabel) const override { return std::nullopt; }
};

const std::vector<zm::Photo>& library() {
    static const std::vector<zm::Photo> photos = [] {
        static constexpr std::array<const char*, 6> CAMERAS{"Canon EOS R5", "Sony ILCE-7M4", "NIKON Z 8",
                                                            "FUJIFILM X-T5", "Canon EOS 5D Mark IV", "iPhone 15 Pro"};
        static constexpr std::array<const char*, 5> LENSES{"RF 24-70mm F2.8 L IS USM", "FE 85mm F1.8",
                                                           "NIKKOR Z 24-120mm f/4 S", "XF33mmF1.4 R LM WR", ""};
        static constexpr std::array<const char*, 12> KEYWORDS{
            "Travel|Spain", "Travel|France", "Travel|Japan", "Family", "Dogs", "Cats", "Beach",
            "Mountains",    "Birthday",      "City|Night",   "Food", "Portrait"};
        static constexpr std::array<const char*, 4> TITLES{"", "Sunset at the beach", "Old town", "Morning hike"};
        std::mt19937_64 rng(42);
        std::vector<zm::Photo> out;
        out.reserve(PHOTOS);
        char text[64];
        for (std::size_t i = 0; i < PHOTOS; ++i) {
            std::snprintf(text, sizeof text, "IMG_%06zu.CR3", i);
            const std::string name = text;
            const auto day = rng() % 3650;  // ten years of captures
            std::snprintf(text, sizeof text, "%04llu-%02llu-%02lluT%02llu:%02llu:%02llu",
                          static_cast<unsigned long long>(2015 + day / 365),
                          static_cast<unsigned long long>(1 + day % 365 / 31 % 12),
                          static_cast<unsigned long long>(1 + day % 28), static_cast<unsigned long long>(rng() % 24),
                          static_cast<unsigned long long>(rng() % 60), static_cast<unsigned long long>(rng() % 60));
            zm::Photo p = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file("/Users/ann/Pictures/2024/" + name),
                                            name, "CR3", 8192, 5464, "2025-01-01T00:00:00");
            p.kind = zm::MediaKind::Raw;
            p.captured = text;
            p.rating = static_cast<std::uint8_t>(rng() % 6);
            p.meta.camera = CAMERAS[rng() % CAMERAS.size()];
            p.meta.lens = LENSES[rng() % LENSES.size()];
            p.meta.title = TITLES[rng() % TITLES.size()];
            p.meta.iso = static_cast<std::uint32_t>(100u << (rng() % 7));
            p.meta.aperture = 1.4f * static_cast<float>(1 + rng() % 8);
            p.meta.focal_mm = static_cast<float>(24 + rng() % 100);
            p.meta.shutter = "1/250";
            for (int k = 0; k < 3; ++k) p.meta.keywords.emplace_back(KEYWORDS[rng() % KEYWORDS.size()]);
            out.push_back(std::move(p));
        }
        return out;
    }();
    return photos;
}

zq::Filter text_search() {
    zq::Filter f;
    f.text = "beach eos";
    return f;
}

zq::Filter rating() {
    zq::Filter f;
    f.rating = 4;
    return f;
}

zq::Filter keyword() {
    zq::Filter f;
    f.keyword = "travel";
    return f;
}

zq::Filter smart_album() {
    using zr::Rule;
    zq::Filter f;
    f.rule_set = zr::RuleSet{zr::Match::All,
                             {Rule::field_of("rating", "gte", 2), Rule::field_of("keywords", "is", "spain"),
                              Rule::field_of("camera", "contains", "canon"), Rule::field_of("iso", "lte", 1600),
                              Rule::field_of("captureDate", "inLast", nlohmann::json{{"n", 5}, {"unit", "years"}})}};
    return f;
}

zq::Filter words() {
    zq::Filter f;
    f.text = "rating:>2 kw:family iso:<800";
    return f;
}

// The first n photos of the library in a catalog, each added by its own edit, its index built.
const zc::Catalog& catalog(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<zc::Catalog>> made;
    auto& c = made[n];
    if (!c) {
        c = std::make_unique<zc::Catalog>();
        for (std::size_t i = 0; i < n; ++i) (void)c->apply(zo::AddPhoto{library()[i]});
        c->build_query_index();
    }
    return *c;
}

// The same catalog walking every photo: a copy starts without its index.
const zc::Catalog& walked(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<zc::Catalog>> made;
    auto& c = made[n];
    if (!c) c = std::make_unique<zc::Catalog>(catalog(n));
    return *c;
}

struct Shape {
    const char* name;
    zq::Filter filter;
    std::string sql_where;  // beside "p.deleted = 0 AND p.local = 0"
};

zq::Filter text(std::string t) {
    zq::Filter f;
    f.text = std::move(t);
    return f;
}

// "The photo has a keyword under `parent`, or `parent` itself": the keyword tree's rule.
std::string keyword_sql(const std::string& parent) {
    return "p.id IN (SELECT photo_id FROM keywords WHERE keyword = '" + parent + "' OR keyword LIKE '" + parent + "|%')";
}

std::string like_any_text(const std::string& t) {
    std::string out = "p.id IN (SELECT rowid FROM texts WHERE ";
    const char* columns[] = {"file_name", "title", "caption", "camera", "lens", "location", "format", "keywords"};
    for (std::size_t i = 0; i < std::size(columns); ++i)
        out += std::string(i ? " OR " : "") + columns[i] + " LIKE '%" + t + "%'";
    return out + ")";
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all{
        {"text_search", text("beach eos"), "p.id IN (SELECT rowid FROM texts WHERE texts MATCH '\"beach\" AND \"eos\"')"},
        // The first keys of "beach": one character, two, three, four.
        {"text_1_char", text("b"), like_any_text("b")},
        {"text_2_chars", text("be"), like_any_text("be")},
        {"text_3_chars", text("bea"), "p.id IN (SELECT rowid FROM texts WHERE texts MATCH '\"bea\"')"},
        {"text_4_chars", text("beac"), "p.id IN (SELECT rowid FROM texts WHERE texts MATCH '\"beac\"')"},
        {"rating", rating(), "p.rating >= 4"},
        {"keyword", keyword(), keyword_sql("travel")},
        // The rule's year is 365.25 days (31,557,600 s); SQLite's "-5 years" steps back five
        // calendar years, a quarter of a day later, and would leave out the photos between.
        {"smart_album_5_rules", smart_album(),
         "p.rating >= 2 AND p.id IN (SELECT photo_id FROM keyword_levels WHERE level = 'spain') AND p.camera LIKE "
         "'%canon%' AND p.iso <= 1600 AND p.captured >= strftime('%Y-%m-%dT%H:%M:%S', 'now', '-157788000 seconds')"},
        {"search_words", words(), "p.rating > 2 AND " + keyword_sql("family") + " AND p.iso < 800"},
        {"everything", zq::Filter{}, ""},
    };
    return all;
}

const char* const ORDER_SQL = " ORDER BY p.captured DESC, p.imported DESC, p.file_name COLLATE NOCASE DESC, p.id DESC";

std::string statement(const Shape& shape) {
    std::string sql = "SELECT p.id FROM photos p WHERE p.deleted = 0 AND p.local = 0";
    if (!shape.sql_where.empty()) sql += " AND " + shape.sql_where;
    return sql + ORDER_SQL;
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n  in %s\n", error ? error : "?", sql.c_str());
        sqlite3_free(error);
        std::abort();
    }
}

std::int64_t sqlite_number(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const std::int64_t n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// The first n photos in SQLite, in memory: the rows, their keywords and every level of each
// keyword path, the search texts in an FTS5 trigram table, and indexes on what is filtered
// and sorted.
sqlite3* sqlite_library(std::size_t n) {
    static std::map<std::size_t, sqlite3*> made;
    sqlite3*& db = made[n];
    if (db) return db;
    sqlite3_open(":memory:", &db);
    exec(db, "PRAGMA journal_mode = OFF");
    exec(db,
         "CREATE TABLE photos (id INTEGER PRIMARY KEY, rating INTEGER, flag INTEGER, label INTEGER, deleted INTEGER, "
         "local INTEGER, captured TEXT, imported TEXT, file_name TEXT, camera TEXT, iso INTEGER, format TEXT);"
         "CREATE TABLE keywords (photo_id INTEGER, keyword TEXT COLLATE NOCASE);"
         "CREATE TABLE keyword_levels (photo_id INTEGER, level TEXT COLLATE NOCASE);"
         "CREATE VIRTUAL TABLE texts USING fts5(file_name, title, caption, camera, lens, location, format, keywords, "
         "tokenize = 'trigram');");
    exec(db, "BEGIN");
    sqlite3_stmt* photo = nullptr;
    sqlite3_stmt* kw = nullptr;
    sqlite3_stmt* level = nullptr;
    sqlite3_stmt* txt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO photos VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &photo, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO keywords VALUES (?,?)", -1, &kw, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO keyword_levels VALUES (?,?)", -1, &level, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO texts (rowid, file_name, title, caption, camera, lens, location, format, keywords) "
                           "VALUES (?,?,?,?,?,?,?,?,?)", -1, &txt, nullptr);
    const auto bind_text = [](sqlite3_stmt* st, int at, const std::string& s) {
        sqlite3_bind_text(st, at, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const zm::Photo& p = library()[i];
        const auto id = static_cast<sqlite3_int64>(p.id.value);
        sqlite3_bind_int64(photo, 1, id);
        sqlite3_bind_int(photo, 2, p.rating);
        sqlite3_bind_int(photo, 3, static_cast<int>(p.flag));
        sqlite3_bind_int(photo, 4, p.label ? static_cast<int>(*p.label) : -1);
        sqlite3_bind_int(photo, 5, p.deleted);
        sqlite3_bind_int(photo, 6, p.local);
        bind_text(photo, 7, *p.captured);
        bind_text(photo, 8, p.imported);
        bind_text(photo, 9, p.file_name);
        bind_text(photo, 10, p.meta.camera);
        sqlite3_bind_int64(photo, 11, p.meta.iso ? *p.meta.iso : 0);
        bind_text(photo, 12, p.format);
        sqlite3_step(photo);
        sqlite3_reset(photo);
        std::string joined;
        for (const auto& k : p.meta.keywords) {
            joined += k + "\n";
            sqlite3_bind_int64(kw, 1, id);
            bind_text(kw, 2, k);
            sqlite3_step(kw);
            sqlite3_reset(kw);
            std::string_view rest = k;
            for (;;) {
                const auto bar = rest.find('|');
                const std::string part(rest.substr(0, bar));
                sqlite3_bind_int64(level, 1, id);
                sqlite3_bind_text(level, 2, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
                sqlite3_step(level);
                sqlite3_reset(level);
                if (bar == std::string_view::npos) break;
                rest.remove_prefix(bar + 1);
            }
        }
        sqlite3_bind_int64(txt, 1, id);
        bind_text(txt, 2, p.file_name);
        bind_text(txt, 3, p.meta.title);
        bind_text(txt, 4, p.meta.caption);
        bind_text(txt, 5, p.meta.camera);
        bind_text(txt, 6, p.meta.lens);
        bind_text(txt, 7, p.meta.location);
        bind_text(txt, 8, p.format);
        bind_text(txt, 9, joined);
        sqlite3_step(txt);
        sqlite3_reset(txt);
    }
    for (auto* st : {photo, kw, level, txt}) sqlite3_finalize(st);
    exec(db, "COMMIT");
    exec(db,
         "CREATE INDEX photos_by_capture ON photos (captured, imported, file_name COLLATE NOCASE, id);"
         "CREATE INDEX photos_by_rating ON photos (rating);"
         "CREATE INDEX photos_by_camera ON photos (camera);"
         "CREATE INDEX photos_by_iso ON photos (iso);"
         "CREATE INDEX keywords_by_keyword ON keywords (keyword, photo_id);"
         "CREATE INDEX levels_by_level ON keyword_levels (level, photo_id);"
         "ANALYZE;");
    return db;
}

// The bytes of SQLite's FTS5 trigram table (all its shadow tables) and its B-tree indexes.
std::int64_t sqlite_index_bytes(sqlite3* db) {
    return sqlite_number(db, "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'texts%' OR name IN ('photos_by_capture', "
                             "'photos_by_rating', 'photos_by_camera', 'photos_by_iso', 'keywords_by_keyword', "
                             "'levels_by_level')");
}

void print_plan_once(sqlite3* db, const Shape& shape) {
    static std::set<std::string> printed;
    if (!printed.insert(shape.name).second) return;
    const std::string sql = statement(shape);
    std::printf("-- %s\n%s;\n", shape.name, sql.c_str());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        std::printf("--   %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    std::fflush(stdout);
}

// What the browser runs: the catalog's own query, filter and default sort together.
void filter_and_sort(benchmark::State& state, const zc::Catalog& c, const zq::Filter& filter) {
    const zq::Sort sort;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto ids = c.query(filter, sort);
        shown = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["shown"] = static_cast<double>(shown);
}

void sqlite_filter_and_sort(benchmark::State& state, std::size_t n, const Shape& shape) {
    sqlite3* db = sqlite_library(n);
    print_plan_once(db, shape);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, statement(shape).c_str(), -1, &st, nullptr);
    std::vector<std::int64_t> ids;
    for (auto _ : state) {
        ids.clear();
        while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
        benchmark::DoNotOptimize(ids.data());
    }
    sqlite3_finalize(st);
    state.counters["shown"] = static_cast<double>(ids.size());
    state.counters["sqlite_index_MB"] = static_cast<double>(sqlite_index_bytes(db)) / 1e6;
}

// The matching alone, over records side by side in one array, to tell matching from
// sorting and from the catalog's own layout.
void filter_only(benchmark::State& state, const zq::Filter& filter) {
    const auto& photos = library();
    const NoAlbums catalog;
    std::vector<const zm::Photo*> shown;
    shown.reserve(photos.size());
    for (auto _ : state) {
        shown.clear();
        const auto prepared = filter.prepare();
        for (const auto& p : photos)
            if (filter.matches_in(p, catalog, prepared)) shown.push_back(&p);
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["shown"] = static_cast<double>(shown.size());
}

std::vector<std::pair<zm::PhotoId, const zm::Photo*>> listed(std::size_t n) {
    std::vector<std::pair<zm::PhotoId, const zm::Photo*>> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(library()[i].id, &library()[i]);
    return out;
}

// The index of the records as a library open builds it. An open keeps the index it builds,
// so destroying it is left out of the time.
void index_build(benchmark::State& state, std::size_t n) {
    const auto list = listed(n);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::optional<zi::QueryIndex> index = zi::QueryIndex::build(list);
        bytes = index->memory_bytes();
        benchmark::DoNotOptimize(&*index);
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
    state.counters["index_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["sqlite_index_MB"] = static_cast<double>(sqlite_index_bytes(sqlite_library(n))) / 1e6;
}

// One photo retitled, told to the index as the catalog tells it: what was indexed copied
// first, then the change.
void index_update_after_retitle(benchmark::State& state, std::size_t n) {
    std::vector<zm::Photo> photos(library().begin(), library().begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<std::pair<zm::PhotoId, const zm::Photo*>> list;
    for (const auto& p : photos) list.emplace_back(p.id, &p);
    auto index = zi::QueryIndex::build(list);
    static constexpr std::array<const char*, 3> TITLES{"Sunset at the beach", "Harbour lights", "Old town"};
    std::mt19937_64 rng(7);
    std::size_t k = 0;
    for (auto _ : state) {
        zm::Photo& p = photos[rng() % n];
        const zm::Photo before = zi::indexed_part(p);
        p.meta.title = TITLES[++k % TITLES.size()];
        index.update(before, p);
    }
}

void register_all() {
    for (const std::size_t n : SIZES) {
        const std::string at = "/" + std::to_string(n);
        for (const Shape& shape : shapes()) {
            benchmark::RegisterBenchmark(("filter_and_sort/index/" + std::string(shape.name) + at).c_str(),
                                         [&shape, n](benchmark::State& s) { filter_and_sort(s, catalog(n), shape.filter); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("filter_and_sort/sqlite/" + std::string(shape.name) + at).c_str(),
                                         [&shape, n](benchmark::State& s) { sqlite_filter_and_sort(s, n, shape); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("filter_and_sort/walk/" + std::string(shape.name) + at).c_str(),
                                         [&shape, n](benchmark::State& s) { filter_and_sort(s, walked(n), shape.filter); })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("index_build" + at).c_str(), [n](benchmark::State& s) { index_build(s, n); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("index_update_after_retitle" + at).c_str(),
                                     [n](benchmark::State& s) { index_update_after_retitle(s, n); })
            ->Unit(benchmark::kMicrosecond);
    }
    for (const Shape& shape : shapes())
        benchmark::RegisterBenchmark(("filter_only/" + std::string(shape.name)).c_str(),
                                     [&shape](benchmark::State& s) { filter_only(s, shape.filter); })
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
