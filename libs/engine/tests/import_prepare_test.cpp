// Preparing an import: duplicates by path and by content, adoptions, sidecars, names and dated
// folders of copies and moves, the early runs of the plan, links and DNG flags.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "import_samples.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
namespace zm = zorva::catalog::model;
using import_samples::lines;
using import_samples::write_at;
using zorva::engine::Session;

// Runs import preparation on real files in a temporary folder and compares the decided items,
// rendered as short text lines, with the expected ones. Each test builds its own Tree: a folder, a
// session and a fake prober whose probe record the test shares, so it can set capture dates and
// count calls. Files must be on disk and library photos in the session before preparing, because
// decisions rest on paths and content hashes. Tests that hook into a job or feed it twice create
// it themselves; the others go through prepare, which makes a new job per call.
struct Tree {
    // Declared first and so destroyed last: the folder outlives the session that works on files
    // inside it.
    zorva_test::TempDir tmp;
    std::shared_ptr<import_samples::FakeProbes> probes = std::make_shared<import_samples::FakeProbes>();
    Session s;
    Tree() { s.media.prober = import_samples::fake_prober(probes); }
    fs::path operator/(const std::string& name) const { return tmp / name; }

    zi::Prepared prepare(zi::ImportOptions options, const std::vector<fs::path>& files) {
        auto job = zi::ImportJob::create(s, std::move(options));
        // The streamed message is evaluated only when the expectation fails, so error() is not
        // called on a job that was created.
        EXPECT_TRUE(job) << job.error().message();
        const zorva::base::CancelFlag cancel{false};
        return job->prepare_files(import_samples::texts(files), cancel);
    }
    // The file has to exist already, since its bytes are hashed here. The photo can then be
    // matched both by path and by content; a test that wants only one of the two clears or
    // replaces the other.
    zm::Photo library_photo(std::uint64_t id, const fs::path& file) {
        auto p = samples::photo(id);
        p.source = zm::Source::file(file.string());
        p.content_hash = zorva::engine::import_move::hash_file(file)->to_hex();
        return p;
    }
};

// With the default Flat organizing a copy lands directly in the destination: in/a.jpg becomes
// out/a.jpg, with no dated folder between.
zi::ImportOptions copying_to(const fs::path& destination, zi::Organize organize = {zi::Organize::Kind::Flat, {}}) {
    zi::ImportOptions o;
    o.mode = zi::ImportMode::Copy;
    o.destination = destination.string();
    o.organize = std::move(organize);
    return o;
}

TEST(ImportPrepare, DeletedPhotosByPathFollowTheChoice) {
    for (const auto on_deleted : {zi::OnDeleted::Fresh, zi::OnDeleted::Skip, zi::OnDeleted::Restore}) {
        SCOPED_TRACE(static_cast<int>(on_deleted));
        Tree t;
        const auto file = write_at(t / "in/a.jpg", "deleted once");
        auto gone = t.library_photo(1, file);
        gone.deleted = true;
        // Without a hash the path is the only thing left to match, so the result depends on the
        // path lookup alone.
        gone.content_hash.reset();
        samples::add(t.s, gone);
        zi::ImportOptions o;
        o.on_deleted = on_deleted;
        const auto prepared = t.prepare(o, {file});
        // Fresh ignores the deleted photo and adds the file as new, which costs one probe. Skip
        // and Restore give the same duplicate line at this stage, naming photo 1.
        if (on_deleted == zi::OnDeleted::Fresh) {
            EXPECT_EQ(lines(prepared, t.tmp.path()), std::vector<std::string>{"add in/a.jpg -> in/a.jpg"});
            EXPECT_EQ(t.probes->total(), 1);
        } else {
            EXPECT_EQ(lines(prepared, t.tmp.path()), std::vector<std::string>{"dup path 1 in/a.jpg"});
            EXPECT_EQ(t.probes->total(), 0) << "a file held by path is never probed";
        }
    }
}

TEST(ImportPrepare, PathsContentAndLocalPhotos) {
    struct Case {
        const char* what;
        bool local_import;
        std::vector<std::string> files;  // under the temporary folder; "x2" repeats a path
        std::vector<std::string> want;
    };
    // The library: photo 1 is a.jpg, photo 2 the local photo l.jpg, photo 3 holds the bytes "same".
    const Case cases[] = {
        {"a path held by the library", false, {"in/a.jpg"}, {"dup path 1 in/a.jpg"}},
        {"the same path with doubled slashes", false, {"in//a.jpg"}, {"dup path 1 in//a.jpg"}},
        {"a local photo is adopted once", false, {"in/l.jpg", "in/l.jpg"}, {"adopt 2", "dup path 2 in/l.jpg"}},
        {"a local import never adopts", true, {"in/l.jpg"}, {"dup path 2 in/l.jpg"}},
        {"content of a library photo", false, {"in/c.jpg"}, {"dup content 3 in/c.jpg"}},
        {"a local import never finds content", true, {"in/c.jpg"}, {"add in/c.jpg -> in/c.jpg"}},
        {"two equal files: the second a duplicate of the first", false, {"in/x.jpg", "in/y.jpg"},
         {"add in/x.jpg -> in/x.jpg", "dup content - in/y.jpg"}},
        {"a failed probe", false, {"in/n.bad", "in/x.jpg"},
         {"failed in/n.bad: not a photo", "add in/x.jpg -> in/x.jpg"}},
        {"pass 1 before pass 2", false, {"in/x.jpg", "in/a.jpg"}, {"dup path 1 in/a.jpg", "add in/x.jpg -> in/x.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        const auto a = write_at(t / "in/a.jpg", "a");
        const auto l = write_at(t / "in/l.jpg", "l");
        write_at(t / "in/c.jpg", "same");
        // x.jpg and y.jpg hold the same bytes, and no library photo has their hash, so whichever
        // comes first is added and the other is a duplicate within the import.
        write_at(t / "in/x.jpg", "twin");
        write_at(t / "in/y.jpg", "twin");
        write_at(t / "in/n.bad", "?");
        samples::add(t.s, t.library_photo(1, a));
        auto local = t.library_photo(2, l);
        local.local = true;
        samples::add(t.s, local);
        // Only the hash is tied to c.jpg; the source stays the sample's own. That makes c.jpg a
        // duplicate by content and not by path.
        auto held = samples::photo(3);
        held.content_hash = zorva::engine::import_move::hash_file(t / "in/c.jpg")->to_hex();
        samples::add(t.s, held);
        zi::ImportOptions o;
        o.local = c.local_import;
        std::vector<fs::path> files;
        // Building a path does not normalize it, so in//a.jpg keeps its doubled slash. It still
        // matches photo 1, and the expected line reports it as it was given.
        for (const auto& f : c.files) files.push_back(t.tmp.path().string() + "/" + f);
        const auto prepared = t.prepare(o, files);
        // Items need not follow the input order: given x.jpg and then a.jpg, the path duplicate
        // a.jpg comes first. In a content duplicate the number is the library photo's id, and a
        // dash stands for a match with another file of the same import.
        EXPECT_EQ(lines(prepared, t.tmp.path()), c.want);
        // Each given path counts, whatever becomes of it: l.jpg listed twice scans as 2, and a
        // failed probe counts too.
        EXPECT_EQ(prepared.scanned, c.files.size());
    }
}

TEST(ImportPrepare, CopiesTakeNamesAndFoldersAndNumbers) {
    struct Case {
        const char* what;
        zi::ImportMode mode;
        std::optional<std::string> rename;
        std::uint64_t start;
        std::vector<std::string> files;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"by day, own names", zi::ImportMode::Copy, std::nullopt, 1, {"in/a.jpg", "in/b.jpg"},
         {"add in/a.jpg -> out/2024/2024-05-17/a.jpg", "add in/b.jpg -> out/2024/2024-05-17/b.jpg"}},
        {"the sequence starts at 7 and skips what is not transferred", zi::ImportMode::Copy, "{seq}", 7,
         {"in/a.jpg", "in/n.bad", "out/held.jpg", "in/b.jpg", "in/twin.jpg"},
         {"add in/a.jpg -> out/2024/2024-05-17/7.jpg", "failed in/n.bad: not a photo", "add out/held.jpg -> out/held.jpg",
          "add in/b.jpg -> out/2024/2024-05-17/8.jpg", "dup content - in/twin.jpg"}},
        {"a blank template keeps the names", zi::ImportMode::Copy, "  ", 1, {"in/a.jpg"},
         {"add in/a.jpg -> out/2024/2024-05-17/a.jpg"}},
        {"undated and dated", zi::ImportMode::Copy, std::nullopt, 1, {"in/old.jpg", "in/a.jpg"},
         {"add in/old.jpg -> out/undated/undated/old.jpg", "add in/a.jpg -> out/2024/2024-05-17/a.jpg"}},
        {"a move into the destination it already lies in", zi::ImportMode::Move, std::nullopt, 1, {"out/held.jpg"},
         {"kept out/held.jpg: already inside the destination or the library: added where it is",
          "add out/held.jpg -> out/held.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        // Each file holds its own relative name as its bytes, so no two of these match by content
        // and a mixed-up copy shows when read back.
        for (const char* f : {"in/a.jpg", "in/b.jpg", "in/old.jpg", "out/held.jpg"}) write_at(t / f, f);
        // The same bytes as in/a.jpg, which makes this file a content duplicate whenever a.jpg
        // comes before it.
        write_at(t / "in/twin.jpg", "in/a.jpg");
        write_at(t / "in/n.bad", "?");
        // A year alone gives no day to file under, so old.jpg goes to undated/undated while the
        // others get 2024/2024-05-17.
        t.probes->captured["old.jpg"] = "2021";
        auto o = copying_to(t / "out", {zi::Organize::Kind::ByDay, {}});
        o.mode = c.mode;
        o.rename = c.rename;
        // Starting at 7 with five files, a.jpg takes 7 and b.jpg takes 8. The failed n.bad, the
        // held.jpg that stays in place and the duplicate twin.jpg use up no number.
        o.rename_start = c.start;
        std::vector<fs::path> files;
        for (const auto& f : c.files) files.push_back(t / f);
        const auto prepared = t.prepare(o, files);
        EXPECT_EQ(lines(prepared, t.tmp.path()), c.want);
        // Reads both ends of each added file. This works for moves as well, because the source is
        // still there before the commit.
        for (const auto& item : prepared.items)
            if (const auto* add = std::get_if<zi::AddItem>(&item))
                EXPECT_EQ(zorva_test::read_text(add->file.path), zorva_test::read_text(add->file.source));
    }
}

// Names that may come out the same once a copy is numbered wait for the copies before them, so
// each file's name is decided against the files already on disk.
TEST(ImportPrepare, FilesSharingANameKeyAreNamedInOrder) {
    // The key ignores letter case in folder and name, the extension, and trailing dash-number
    // groups, even several: IMG-2-10.jpg shares its key with img.
    EXPECT_EQ(zi::name_key("/Out", "IMG-1.jpg"), zi::name_key("/out", "img.JPG"));
    EXPECT_EQ(zi::name_key("/out", "IMG-2-10.jpg"), zi::name_key("/out", "img"));
    // A dash followed by nothing, or by something other than digits alone, is part of the name and
    // is not stripped as a number.
    const std::pair<const char*, const char*> different[] = {
        {"-1.jpg", "x.jpg"}, {"IMG-.jpg", "IMG.jpg"}, {"IMG-1a.jpg", "IMG.jpg"}, {".hidden", "hidden"}};
    for (const auto& [a, b] : different) EXPECT_NE(zi::name_key("/out", a), zi::name_key("/out", b)) << a << " " << b;
    // The folder belongs to the key, so equal names in different folders need not wait for each
    // other.
    EXPECT_NE(zi::name_key("/out/a", "x.jpg"), zi::name_key("/out/b", "x.jpg"));

    // An order that depends on timing can come out right once by luck, so the same import is
    // repeated on a fresh folder each round.
    for (int round = 0; round < 5; ++round) {
        Tree t;
        write_at(t / "out/IMG.jpg", "already there");
        // The order of this list decides the names. IMG-1 and IMG-2 are free and kept; IMG.jpg
        // then finds IMG, IMG-1 and IMG-2 taken and becomes IMG-3. Decided first, it would have
        // taken IMG-1 from the file that owns that name.
        const std::vector<fs::path> files = {write_at(t / "in/IMG-1.jpg", "one"), write_at(t / "in/IMG-2.jpg", "two"), write_at(t / "in/IMG.jpg", "three")};
        const auto prepared = t.prepare(copying_to(t / "out"), files);
        EXPECT_EQ(lines(prepared, t.tmp.path()),
                  (std::vector<std::string>{"add in/IMG-1.jpg -> out/IMG-1.jpg", "add in/IMG-2.jpg -> out/IMG-2.jpg",
                                            "add in/IMG.jpg -> out/IMG-3.jpg"}));
    }
}

TEST(ImportPrepare, MovingALinkCopiesWhatItPointsTo) {
    Tree t;
    const auto target = write_at(t / "elsewhere/real.jpg", "real");
    // The link's folder must exist before the link is made, and the file written so far lies in
    // another one.
    fs::create_directories(t / "in");
    fs::create_symlink(target, t / "in/link.jpg");
    const auto plain = write_at(t / "in/plain.jpg", "plain");
    auto o = copying_to(t / "out");
    o.mode = zi::ImportMode::Move;
    const auto prepared = t.prepare(o, {t / "in/link.jpg", plain});
    EXPECT_EQ(lines(prepared, t.tmp.path()),
              (std::vector<std::string>{
                  "kept in/link.jpg: a symbolic link: the file it points to was copied, the link and its target stay",
                  "add in/link.jpg -> out/link.jpg", "add in/plain.jpg -> out/plain.jpg"}));
    // Item 0 is the note that the link was kept, so the two added files sit at 1 and 2. get_if
    // gives null for any other kind of item, hence the assertion before either is used.
    const auto* link_add = std::get_if<zi::AddItem>(&prepared.items[1]);
    const auto* plain_add = std::get_if<zi::AddItem>(&prepared.items[2]);
    ASSERT_TRUE(link_add && plain_add);
    EXPECT_FALSE(link_add->file.placed) << "a copy, finished already";
    EXPECT_FALSE(fs::is_symlink(t / "out/link.jpg"));
    EXPECT_TRUE(plain_add->file.placed) << "a move waits for the commit";
    EXPECT_TRUE(fs::is_symlink(t / "in/link.jpg"));
    EXPECT_TRUE(fs::exists(plain)) << "nothing removed before the commit";
}

TEST(ImportPrepare, OnlyCopiedRawsOtherThanDngAreConverted) {
    struct Case {
        zi::ImportMode mode;
        bool dng;
        std::vector<std::string> converted;
    };
    const Case cases[] = {
        {zi::ImportMode::Copy, true, {"a.NEF"}},
        {zi::ImportMode::Copy, false, {}},
        {zi::ImportMode::Move, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << c.dng);
        Tree t;
        const std::vector<fs::path> files{write_at(t / "in/a.NEF", "nef"), write_at(t / "in/b.dng", "dng"), write_at(t / "in/c.jpg", "jpg")};
        auto o = copying_to(t / "out");
        o.mode = c.mode;
        o.dng = c.dng;
        auto job = zi::ImportJob::create(t.s, o);
        ASSERT_TRUE(job);
        // The hook keeps shared ownership of the list and its mutex, and takes the lock for each
        // push, so calls from several threads cannot corrupt the list.
        auto asked = std::make_shared<std::vector<std::string>>();
        auto lock = std::make_shared<std::mutex>();
        // Records the name it was asked for and then refuses, so one hook shows both which files
        // are offered for conversion and what happens when it fails.
        job->write_dng = [asked, lock](const fs::path& placed) -> std::expected<std::string, zorva::base::ErrorCause> {
            const std::lock_guard hold(*lock);
            asked->push_back(placed.filename().string());
            return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "no raw data"});
        };
        const zorva::base::CancelFlag cancel{false};
        const auto prepared = job->prepare_files(import_samples::texts(files), cancel);
        // b.dng is a DNG already and c.jpg is no raw, so a copy with the flag on offers a.NEF
        // alone. Without the flag, or in a move, the hook is not called.
        EXPECT_EQ(*asked, c.converted);
        ASSERT_EQ(prepared.items.size(), 3u);
        const auto* nef = std::get_if<zi::AddItem>(&prepared.items[0]);
        ASSERT_TRUE(nef);
        EXPECT_EQ(nef->file.probe.format, "NEF") << "a refused conversion imports the raw";
        EXPECT_TRUE(fs::exists(t / "out/a.NEF"));
    }
}

TEST(ImportPrepare, SidecarsAreReadAndBadOnesPassedOver) {
    Tree t;
    const auto rated = write_at(t / "in/rated.jpg", "rated");
    write_at(t / "in/rated.xmp",
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="4"/></rdf:RDF></x:xmpmeta>)");
    const auto broken = write_at(t / "in/broken.jpg", "broken");
    write_at(t / "in/broken.xmp", "<x:xmpmeta");
    const auto none = write_at(t / "in/none.jpg", "none");
    // Default options leave the files where they are; each sidecar is found beside its photo under
    // the same stem, rated.xmp for rated.jpg.
    const auto prepared = t.prepare({}, {rated, broken, none});
    ASSERT_EQ(prepared.items.size(), 3u);
    // std::get throws if the item is not an added file, so a photo lost to its bad sidecar would
    // fail the test here.
    const auto sidecar_of = [&](std::size_t i) { return std::get<zi::AddItem>(prepared.items[i]).file.sidecar; };
    ASSERT_TRUE(sidecar_of(0));
    EXPECT_EQ(sidecar_of(0)->rating, 4);
    EXPECT_FALSE(sidecar_of(1)) << "a sidecar that does not parse is logged and passed over";
    EXPECT_FALSE(sidecar_of(2));
}

TEST(ImportPrepare, ANameThatIsNotTextFailsAndStaysWhereItIs) {
    Tree t;
    // A lone 0xE9 byte is é in Latin-1 but not valid UTF-8, so this name cannot be turned into
    // text unchanged.
    const fs::path odd = write_at(t.tmp.path() / "in" / "caf\xe9.jpg", "latin-1 name");
    const auto plain = write_at(t / "in/plain.jpg", "plain");
    auto o = copying_to(t / "out");
    o.mode = zi::ImportMode::Move;
    const auto prepared = t.prepare(o, {odd, plain});
    ASSERT_EQ(prepared.items.size(), 2u);
    const auto* failed = std::get_if<zi::FailedItem>(&prepared.items[0]);
    ASSERT_TRUE(failed);
    // The report replaces the bad byte with U+FFFD. That text no longer names the file on disk, so
    // later checks use the original path.
    EXPECT_EQ(failed->path, (t / "in").string() + "/caf\uFFFD.jpg");
    EXPECT_FALSE(failed->message.empty());
    EXPECT_TRUE(std::holds_alternative<zi::AddItem>(prepared.items[1]));
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_EQ(t.probes->calls.count(odd.string()), 0u) << "never probed";
}

TEST(ImportPrepare, BatchesShareTheIndexesAndACancelStopsDeciding) {
    Tree t;
    const auto first = write_at(t / "in/a.jpg", "same");
    const auto second = write_at(t / "in/b.jpg", "same");
    auto job = zi::ImportJob::create(t.s, copying_to(t / "out"));
    ASSERT_TRUE(job);
    const zorva::base::CancelFlag go{false};
    const auto one = job->prepare_files(import_samples::texts({first}), go);
    // The second batch goes to the same job, whose content index already holds a.jpg. A new job
    // would know nothing of it, as the library has no such photo.
    const auto two = job->prepare_files(import_samples::texts({second}), go);
    EXPECT_EQ(lines(one, t.tmp.path()), std::vector<std::string>{"add in/a.jpg -> out/a.jpg"});
    EXPECT_EQ(lines(two, t.tmp.path()), std::vector<std::string>{"dup content - in/b.jpg"});
    // Both outcomes count as decided, the added file and the duplicate, and the counter runs on
    // across batches.
    EXPECT_EQ(job->counters.decided->load(), 2u);

    // The flag is set before the call starts: the path is still counted as scanned, but nothing is
    // decided and no copy is made.
    const zorva::base::CancelFlag stop{true};
    const auto none = job->prepare_files(import_samples::texts({write_at(t / "in/c.jpg", "c")}), stop);
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.scanned, 1u);
    EXPECT_FALSE(fs::exists(t / "out/c.jpg"));
}

}  // namespace
