// Loading a folder of lens-calibration files: which files are read and in what order, how a
// bad or hostile file is skipped (never a hang), and Debian's lensfun database read whole.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>

#include "lensfun_data.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/lensdb/lensdb.h"

namespace {

using namespace zorva::lensdb;
namespace fs = std::filesystem;
using zorva_test::TempDir;

void write_file(const fs::path& p, const std::string& text) { zorva_test::write_file(p, {text.begin(), text.end()}); }

// The model is the only part that varies, so the list from models() shows which files were read
// and in what order. It is pasted in unescaped and must hold no `<` or `&`.
std::string camera_file(const std::string& model) {
    return "<lensdatabase><camera><maker>M</maker><model>" + model + "</model></camera></lensdatabase>";
}

std::vector<std::string> models(const LensDb& db) {
    std::vector<std::string> out;
    for (const auto& c : db.cameras) out.push_back(c.model);
    return out;
}

// b.xml is written before a.XML, so creation order differs from the path order expected below, and
// the capital extension shows that case does not matter.
TEST(LoadDir, ReadsXmlFilesInPathOrder) {
    TempDir dir;
    write_file(dir / "b.xml", camera_file("b"));
    write_file(dir / "a.XML", camera_file("a"));
    write_file(dir / "c.txt", camera_file("c"));
    // The whole extension has to match; one that merely begins with .xml does not count.
    write_file(dir / "d.xmlx", camera_file("d"));
    write_file(dir / ".xml", camera_file("hidden"));  // a name without an extension
    fs::create_directory(dir / "sub");
    // Sub-folders are not entered, so "e" must not turn up among the models.
    write_file(dir / "sub" / "e.xml", camera_file("e"));
    const auto loaded = LensDb::load_dir(dir.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(models(loaded->db), (std::vector<std::string>{"a", "b"}));
    // A file passed over because of its name is no failure: c.txt, d.xmlx, .xml and sub leave no
    // entry in `skipped`.
    EXPECT_TRUE(loaded->skipped.empty());
}

TEST(LoadDir, KeepsTheFirst2000Files) {
    TempDir dir;
    for (int i = 0; i < 2001; ++i) {
        char name[16];
        // Zero padding makes path order equal to numeric order, 0000.xml to 2000.xml.
        std::snprintf(name, sizeof name, "%04d.xml", i);
        write_file(dir / name, camera_file(name));
    }
    const auto loaded = LensDb::load_dir(dir.path());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->db.cameras.size(), 2000u);
    // Only the last file in path order, 2000.xml, may be missing. Cutting the list before sorting
    // it could drop some other file.
    EXPECT_EQ(loaded->db.cameras.back().model, "1999.xml");
}

TEST(LoadDir, AFolderThatCannotBeListedFails) {
    TempDir dir;
    const auto loaded = LensDb::load_dir(dir / "missing");
    ASSERT_FALSE(loaded);
    // reason() is this library's own category and kind() the one shared through zorva::base, so
    // both are checked.
    EXPECT_EQ(loaded.error().reason(), Error::Kind::Io);
    EXPECT_EQ(loaded.error().kind(), zorva::base::ErrorKind::NotFound);
    EXPECT_EQ(loaded.error().message(), "lens database: " + (dir / "missing").string() + ": No such file or directory");
}

// The root is level one, hence the loop from 1: a depth of 33 is the root and 32 `<e>`. The
// elements stay open, which is no error in itself, so depth is the only ground for refusal.
std::string deep_database(int depth) {
    std::string s = "<lensdatabase>";
    for (int i = 1; i < depth; ++i) s += "<e>";
    return s;
}

// `n` counts the root too, so n - 1 children are added. Each takes 4 bytes, and the 32 spare bytes
// cover the two root tags, 14 + 15 = 29.
std::string many_elements(std::size_t n) {
    std::string s = "<lensdatabase>";
    s.reserve(n * 4 + 32);
    for (std::size_t i = 1; i < n; ++i) s += "<e/>";
    return s + "</lensdatabase>";
}

// One folder holds good and bad entries side by side, so the test also shows that a bad one
// neither fails the load nor stops the files after it. The numbers in the names fix the path
// order.
TEST(LoadDir, BadAndHostileFilesAreSkippedWithTheirReasons) {
    TempDir dir;
    write_file(dir / "01-good.xml", camera_file("good"));
    // 18 MiB of blanks in a well-formed document, so size is the only ground for refusal.
    write_file(dir / "02-huge.xml", "<lensdatabase>" + std::string(18 << 20, ' ') + "</lensdatabase>");
    write_file(dir / "03-deep.xml", deep_database(33));
    write_file(dir / "04-many.xml", many_elements(500'001));
    ASSERT_EQ(mkfifo((dir / "x.xml").c_str(), 0600), 0);  // opening it to read would wait for a writer
    write_file(dir / "05-bare-ampersand.xml", "<lensdatabase><camera><maker>AT&T</maker></camera></lensdatabase>");
    write_file(dir / "06-none.xml", "<database/>");
    write_file(dir / "07-broken.xml", "<lensdatabase><camera");
    fs::create_directory(dir / "08-folder.xml");
    // The maker should come out as "ABC": 0x42 is B and 67 is C, while 1114112 is 0x110000, one
    // past the last code point.
    write_file(dir / "09-entities.xml",
               "<lensdatabase><camera><maker>&bogus;A&#x42;&#67;&#xD800;&#1114112;</maker><model a=\"&amp;lt;\">m</model>"
               "</camera></lensdatabase>");
    // xml::parse refuses such bytes in text, yet a loaded file is expected to be kept, with U+FFFD
    // (EF BF BD) in place of each.
    write_file(dir / "10-invalid-utf8.xml", "<lensdatabase><camera><maker>Caf\xE9</maker><model>\xFFX</model></camera></lensdatabase>");
    // The target is relative to the link's own folder. Links are followed, so "good" is expected
    // twice.
    fs::create_symlink("01-good.xml", dir / "11-link.xml");
    fs::create_symlink("nowhere", dir / "12-dangling.xml");
    write_file(dir / "13-unreadable.xml", camera_file("secret"));
    fs::permissions(dir / "13-unreadable.xml", fs::perms::none);
    const bool root = ::geteuid() == 0;  // root reads it anyway

    const auto start = std::chrono::steady_clock::now();
    const auto loaded = LensDb::load_dir(dir.path());
    // A loose bound that a slow machine still meets; it is there for work that grows out of
    // proportion to the input.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_TRUE(loaded);

    std::map<std::string, std::string> skipped;
    // Keyed by bare file name, which leaves the temporary folder out of the comparison. The map
    // loses the order, so the first entry's full path is checked separately below.
    for (const auto& s : loaded->skipped) skipped[fs::path(s.file).filename().string()] = s.error.message();
    // Offsets count from the start of the file: in 05, `<lensdatabase>` (14), `<camera>` (8),
    // `<maker>` (7) and "AT" (2) put the ampersand at byte 31. A folder named like an XML file is
    // reported, unlike "sub" in the first test.
    std::map<std::string, std::string> expected = {
        {"02-huge.xml", "lens database: file too large or too deeply nested"},
        {"03-deep.xml", "lens database: file too large or too deeply nested"},
        {"04-many.xml", "lens database: file too large or too deeply nested"},
        {"x.xml", "lens database: not a regular file"},
        {"05-bare-ampersand.xml", "lens database: invalid XML: unterminated reference at byte 31"},
        {"06-none.xml", "lens database: invalid XML: no <lensdatabase> element"},
        {"07-broken.xml", "lens database: invalid XML: unclosed tag at byte 14"},
        {"08-folder.xml", "lens database: not a regular file"},
        {"12-dangling.xml", "lens database: No such file or directory"},
    };
    if (!root) expected["13-unreadable.xml"] = "lens database: Permission denied";
    EXPECT_EQ(skipped, expected);
    EXPECT_EQ(loaded->skipped.front().file, (dir / "02-huge.xml").string());

    // In path order: 01, 09, 10 and the link 11, then 13 if it could be read.
    std::vector<std::string> want = {"good", "m", "\xEF\xBF\xBDX", "good"};
    if (root) want.push_back("secret");
    EXPECT_EQ(models(loaded->db), want);
    EXPECT_EQ(loaded->db.cameras[1].maker, "ABC");  // the unknown, surrogate and too-large references dropped
    EXPECT_EQ(loaded->db.cameras[2].maker, "Caf\xEF\xBF\xBD");
}

TEST(LoadDir, AFileJustAtTheLimitIsRead) {
    TempDir dir;
    const std::string head = "<lensdatabase><camera><maker>M</maker><model>big</model></camera></lensdatabase>";
    // The padding adds no elements, so the two files differ only in size: a.xml has exactly
    // MAX_FILE_BYTES and b.xml one byte more.
    write_file(dir / "a.xml", head + std::string(MAX_FILE_BYTES - head.size(), '\n'));
    write_file(dir / "b.xml", head + std::string(MAX_FILE_BYTES - head.size() + 1, '\n'));
    const auto loaded = LensDb::load_dir(dir.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(models(loaded->db), (std::vector<std::string>{"big"}));
    ASSERT_EQ(loaded->skipped.size(), 1u);
    EXPECT_EQ(loaded->skipped[0].error, Error::too_large());
}

// Debian's liblensfun-data-v1, read whole.
TEST(LensfunData, EveryFileLoads) {
    const auto files = zorva_test::lensfun_files();
    ASSERT_EQ(files.size(), 54u);
    const auto loaded = LensDb::load_dir(zorva_test::LENSFUN_DIR);
    ASSERT_TRUE(loaded) << loaded.error().message();
    // ADD_FAILURE does not end the test, so every skipped file is named in one run.
    for (const auto& s : loaded->skipped) ADD_FAILURE() << s.file << ": " << s.error.message();
    EXPECT_EQ(loaded->db.cameras.size(), 883u);
    EXPECT_EQ(loaded->db.lenses.size(), 1161u);  // of 1,162 calibrations, one is empty
}

// The script counts the same folder independently and prints one line per file: name, cameras,
// profiles. Reading with `>>` splits at blanks, so file names must not contain any.
TEST(LensfunData, CountsPerFileMatchPython) {
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/lensfun_counts.py", zorva_test::shell_quote(zorva_test::LENSFUN_DIR), out));
    std::map<std::string, std::pair<std::size_t, std::size_t>> theirs, ours;
    std::istringstream lines(out);
    std::string name;
    std::size_t cameras = 0, profiles = 0;
    while (lines >> name >> cameras >> profiles) theirs[name] = {cameras, profiles};
    for (const auto& path : zorva_test::lensfun_files()) {
        // Parsed one by one, since load_dir merges all files into a single database and the counts
        // per file would be lost.
        const auto db = LensDb::parse(zorva_test::slurp(path));
        ASSERT_TRUE(db) << path;
        ours[path.filename().string()] = {db->cameras.size(), db->lenses.size()};
    }
    // Without this, two empty maps would compare equal and the test would pass on no data.
    EXPECT_EQ(ours.size(), 54u);
    EXPECT_EQ(ours, theirs);
}

}  // namespace
