// The face embeddings file and the searched-photos set: the bytes on disk, how a damaged,
// foreign or oversized file loads, what a save writes and what a failure leaves behind, and
// how the open library's face files follow a library switch and a replaced photo file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "in_child.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/faces/faces.h"
#include "zorva/engine/faces/index.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/session.h"
#include "zorva/fsx/sweep.h"

namespace {

namespace fs = std::filesystem;
namespace fi = zorva::engine::faces_index;
namespace zm = zorva::catalog::model;
using zorva::geom::Rect;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// This key gives a header of 20 bytes, which is why the tests below count records from offset 20
// and find the dimension at byte 16. A key of another length moves both.
const std::string KEY = "m@unknown";

// Bytes written as hexadecimal pairs, spaces ignored.
std::string hex(std::string_view text) {
    std::string out;
    // The loop takes two characters at once from the first that is not a space, so a space may
    // stand between pairs but not inside one.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Copies the floats into a plain vector so that an expectation compares all of them at once and
// prints them when they differ.
std::vector<float> values_of(const fi::Embedding& e) { return {e.values().begin(), e.values().end()}; }

// The temporary files of this program in a folder.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> out;
    // The embeddings file itself does not count: `temp_owner` picks out the names of temporary
    // files, so an empty answer means that no write was left half done.
    for (const auto& e : fs::directory_iterator(folder))
        if (zorva::fsx::temp_owner(e.path().filename().string())) out.push_back(e.path().filename().string());
    return out;
}

// In ten-thousandths BOX_A is 1000, 2000, 3000, 4000 and BOX_B is 5000, 5000, 7000, 8000, so the
// two are different faces even on the same photo.
const Rect BOX_A{0.1, 0.2, 0.3, 0.4};
const Rect BOX_B{0.5, 0.5, 0.7, 0.8};

// An index of dimension 4 at `file` holding faces A of photo 1 and B of photo 2, saved.
void write_two(const fs::path& file) {
    // Saves twice, so the file has been through both kinds of write: the first creates it, the
    // second appends. The result is 20 + 56 + 56 = 132 bytes with photo 1 ahead of photo 2. A
    // failed ASSERT leaves this function but not the calling test.
    fi::Index index;
    index.reset(KEY, 4, file);
    index.insert_with_view(zm::PhotoId{1}, BOX_A, std::vector<float>{1, 2, 3, 4}, BOX_A);
    ASSERT_TRUE(index.save());
    index.insert_with_view(zm::PhotoId{2}, BOX_B, std::vector<float>{5, 6, 7, 8}, BOX_B);
    ASSERT_TRUE(index.save());
}

// Holds the format to exact bytes, so a change that still reads back its own files but can no
// longer read older ones is caught. A second index then loads the file, which shows that the
// values come from disk and not from memory.
TEST(FaceIndexFile, TwoRecordsAtDimensionFourHaveTheseBytes) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    fi::Index index;
    index.reset(KEY, 4, file);
    index.insert_with_view(zm::PhotoId{1}, {0.1, 0.2, 0.3, 0.4}, std::vector<float>{1.0f, -2.0f, 0.5f, 0.0f},
                           {0.05, 0.15, 0.35, 0.45});
    ASSERT_TRUE(index.save());  // no file yet: written whole
    // The photo number has eight different bytes, which makes the byte order visible. The box
    // holds the edge cases of the rounding: -0.00005 becomes -1, 0.00005 becomes 1, 5000 stops at
    // 10000000 and NaN becomes 0.
    index.insert_with_view(zm::PhotoId{0x0102030405060708}, {-0.00005, 0.00005, 5000, NaN},
                           std::vector<float>{0.25f, 2.0f, -1.0f, 3.0f}, {0, 0, 1, 1});
    ASSERT_TRUE(index.save());  // appended
    const std::string golden = hex(
        "42 4e 46 45 02 09 00 6d 40 75 6e 6b 6e 6f 77 6e 04 00 00 00"
        " 01 00 00 00 00 00 00 00  e8 03 00 00 d0 07 00 00 b8 0b 00 00 a0 0f 00 00"
        " f4 01 00 00 dc 05 00 00 ac 0d 00 00 94 11 00 00"
        " 00 00 80 3f 00 00 00 c0 00 00 00 3f 00 00 00 00"
        " 08 07 06 05 04 03 02 01  ff ff ff ff 01 00 00 00 80 96 98 00 00 00 00 00"
        " 00 00 00 00 00 00 00 00 10 27 00 00 10 27 00 00"
        " 00 00 80 3e 00 00 00 40 00 00 80 bf 00 00 40 40");
    EXPECT_EQ(zorva_test::read_text(file), golden);
    EXPECT_EQ(index.header(), golden.substr(0, 20));

    fi::Index again;
    again.reset(KEY, 4, file);
    ASSERT_EQ(again.size(), 2u);
    const auto e = again.get(zm::PhotoId{1}, {0.1, 0.2, 0.3, 0.4});
    ASSERT_TRUE(e);
    EXPECT_EQ(values_of(*e), (std::vector<float>{1.0f, -2.0f, 0.5f, 0.0f}));
    const auto view = again.view(zm::PhotoId{1}, {0.1, 0.2, 0.3, 0.4});
    ASSERT_TRUE(view);
    // The view is stored in ten-thousandths like the box, so it comes back equal because it has no
    // more than four decimals.
    EXPECT_EQ(*view, (Rect{0.05, 0.15, 0.35, 0.45}));
    // Boxes that agree to a ten-thousandth are the same face.
    EXPECT_TRUE(again.get(zm::PhotoId{0x0102030405060708}, {-0.00006, 0.00014, 7000, INF}));
    // 0.10004 is 1000.4 ten-thousandths and rounds to the stored 1000, while 0.10006 is 1000.6 and
    // rounds to 1001, another face. The lookup above matches in the same way: -0.6 rounds to -1,
    // 1.4 to 1, 7000 stops at the same limit as 5000, and infinity gives 0 as NaN did.
    EXPECT_FALSE(again.needs(zm::PhotoId{1}, {0.10004, 0.2, 0.3, 0.4}));
    EXPECT_TRUE(again.needs(zm::PhotoId{1}, {0.10006, 0.2, 0.3, 0.4}));
    EXPECT_FALSE(again.get(zm::PhotoId{2}, {0.1, 0.2, 0.3, 0.4}));
}

// A half goes away from zero on both sides: -0.5 gives -1 and 0.5 gives 1, while 0.4 gives 0.
// Large values stop at 10000000 in either direction, which fits the 32-bit key. Infinity is not
// treated as a large value but gives 0, like NaN.
TEST(FaceIndexFile, CoordinatesAreTenThousandthsRoundedAwayFromZero) {
    struct Case {
        double value;
        std::int32_t key;
    };
    for (const auto& c : std::vector<Case>{{-0.00005, -1},
                                           {0.00005, 1},
                                           {0.00004, 0},
                                           {0.25, 2500},
                                           {-0.25, -2500},
                                           {5000, 10000000},
                                           {-5000, -10000000},
                                           {NaN, 0},
                                           {INF, 0},
                                           {-INF, 0}})
        EXPECT_EQ(fi::quantise(c.value), c.key) << c.value;
}

// A later record with the same photo and box replaces the earlier one. A record with a value that
// is not finite counts as absent, so it does not hide a good one before it: photo 2 keeps its 2s,
// photo 3 has nothing left, and five records load as two faces.
TEST(FaceIndexFile, TheLaterRecordOfAFaceWinsAndNonFiniteRecordsAreSkipped) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    fi::Index index;
    // Without a path this reset only sets the key and the dimension, which `header` and `record`
    // need to produce bytes. The reset further down, with the path, is the one that loads.
    index.reset(KEY, 4, std::nullopt);
    // Makes the bytes of a record without inserting it, so the test can put duplicates and
    // non-finite values on disk in the order it needs. The shared pointer points at the first
    // float but owns the whole vector, which keeps the numbers alive after `data` is gone.
    const auto rec = [&](std::uint64_t photo, std::vector<float> values) {
        auto data = std::make_shared<std::vector<float>>(std::move(values));
        fi::IndexValue value;
        value.embedding.data = std::shared_ptr<const float>(data, data->data());
        value.embedding.size = 4;
        value.view = fi::quantise(BOX_A);
        return index.record({photo, fi::quantise(BOX_A)}, value);
    };
    zorva_test::write_text(file, index.header() + rec(1, {1, 1, 1, 1}) + rec(2, {2, 2, 2, 2}) + rec(1, {3, 3, 3, 3}) +
                                     rec(2, {4, std::numeric_limits<float>::infinity(), 4, 4}) +
                                     rec(3, {5, 5, std::numeric_limits<float>::quiet_NaN(), 5}));
    index.reset(KEY, 4, file);
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(values_of(*index.get(zm::PhotoId{1}, BOX_A)), (std::vector<float>{3, 3, 3, 3}));
    EXPECT_EQ(values_of(*index.get(zm::PhotoId{2}, BOX_A)), (std::vector<float>{2, 2, 2, 2}));
    EXPECT_FALSE(index.get(zm::PhotoId{3}, BOX_A));
}

TEST(FaceIndexFile, AFileCutInItsLastRecordLoadsTheWholeOnesAndIsRewrittenWithoutTheTail) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    write_two(file);
    const std::string whole = zorva_test::read_text(file);
    // 8 bytes of photo number and two boxes of four 32-bit keys, the face and its view, make 40;
    // four floats add 16, so a record is 56 bytes.
    const std::size_t record = 40 + 4 * 4;
    ASSERT_EQ(whole.size(), 20 + 2 * record);
    const std::string first = whole.substr(0, 20 + record);
    // Tries each tail from 1 to 55 bytes. A cut of 0 would leave a whole file with one record, and
    // 56 the whole file with two.
    for (std::size_t cut = 1; cut < record; ++cut) {
        SCOPED_TRACE(cut);
        zorva_test::write_text(file, first + whole.substr(20 + record, cut));
        fi::Index index;
        index.reset(KEY, 4, file);
        EXPECT_EQ(index.size(), 1u);
        EXPECT_TRUE(index.get(zm::PhotoId{1}, BOX_A));
        // No face was added, yet this save has to write. If the tail stayed, the next appended
        // record would begin in the middle of a broken one and every record after it would be read
        // from the wrong offset.
        ASSERT_TRUE(index.save());
        EXPECT_EQ(zorva_test::read_text(file), first);
    }
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
}

TEST(FaceIndexFile, AnotherKeyDimensionOrHeaderIsIgnoredThenReplaced) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    write_two(file);
    const std::string ours = zorva_test::read_text(file);
    const std::string other_sha = "m@" + std::string(64, 'a');
    std::string other_dim = ours;
    // The last four bytes of the 20-byte header hold the dimension, lowest byte first, so this
    // turns 4 into 8 and leaves the rest as it was.
    other_dim[16] = 8;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Serves only for its header, which carries the longer key. The records put behind that header
    // are the ones from `ours`, so the key alone makes the file foreign.
    fi::Index foreign;
    foreign.reset(other_sha, 4, std::nullopt);
    const std::vector<Case> cases{
        {"another model file under the same id", foreign.header() + ours.substr(20)},
        {"another dimension", other_dim},
        {"an older version", ours.substr(0, 4) + '\x01' + ours.substr(5)},
        {"another magic", "BNFS" + ours.substr(4)},
        {"a header cut short", ours.substr(0, 19)},
        {"no bytes", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zorva_test::write_text(file, c.bytes);
        fi::Index index;
        index.reset(KEY, 4, file);
        EXPECT_EQ(index.size(), 0u);
        ASSERT_TRUE(index.save());
        // A file that does not fit is no reason to write by itself: its bytes stay until there is
        // a face to store. A file with a cut tail differs, as that one is rewritten at the next
        // save.
        EXPECT_EQ(zorva_test::read_text(file), c.bytes) << "nothing to save";
        index.insert_with_view(zm::PhotoId{7}, BOX_B, std::vector<float>{9, 9, 9, 9}, BOX_B);
        ASSERT_TRUE(index.save());
        // The first new face makes the save write the whole file instead of appending, so the
        // foreign bytes are gone and one header with one record remains.
        EXPECT_EQ(zorva_test::read_text(file),
                  index.header() + index.record({7, fi::quantise(BOX_B)}, {*index.get(zm::PhotoId{7}, BOX_B),
                                                                           fi::quantise(BOX_B)}));
    }
    // An index of dimension 0 (no recogniser) reads nothing.
    zorva_test::write_text(file, ours);
    fi::Index none;
    none.reset(KEY, 0, file);
    EXPECT_EQ(none.size(), 0u);
}

TEST(FaceIndexFile, AFileOverOneGibibyteOrAPipeIsIgnored) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    write_two(file);
    // The first 132 bytes are still a good file with two faces, so the size, one byte over the
    // limit, is the one reason to load nothing.
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(fi::INDEX_LIMIT + 1)), 0);  // sparse
    fi::Index index;
    index.reset(KEY, 4, file);
    EXPECT_EQ(index.size(), 0u);
    index.insert_with_view(zm::PhotoId{3}, BOX_A, std::vector<float>{1, 1, 1, 1}, BOX_A);
    ASSERT_TRUE(index.save());
    // One header and one record: the save replaced the oversized file. An append would have left
    // it over the limit and ignored again at the next load.
    EXPECT_EQ(fs::file_size(file), 20u + 56u);
    // A pipe in the file's place is never waited on.
    const auto pipe = dir / "face-embeddings-p.bin";
    // A plain open of a pipe for reading waits for a writer, and none comes here, so a loader that
    // opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fi::Index piped;
    piped.reset(KEY, 4, pipe);
    EXPECT_EQ(piped.size(), 0u);
}

TEST(FaceIndexFile, ASaveWithNothingToDoTouchesNoFile) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    write_two(file);
    // A fixed time in the past. Writing into the file would move its modification time, and
    // replacing it by a rename would change its inode, so the checks after the block notice both.
    const timespec old_times[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old_times, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        // The block ends the index's life before the second `stat`, so a write made by its
        // destructor would be noticed too.
        fi::Index index;
        index.reset(KEY, 4, file);
        ASSERT_TRUE(index.save());
        index.mark_no_embedding(zm::PhotoId{9}, BOX_A);  // held in memory only
        index.forget_photo(zm::PhotoId{9});              // it had no faces
        ASSERT_TRUE(index.save());
    }  // and dropping it
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_size, before.st_size);
    // Without a file nothing is written either, and what was unsaved is dropped.
    fi::Index memory;
    memory.reset(KEY, 4, std::nullopt);
    memory.insert_with_view(zm::PhotoId{1}, BOX_A, std::vector<float>{1, 1, 1, 1}, BOX_A);
    ASSERT_TRUE(memory.save());
    EXPECT_EQ(memory.unsaved(), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FaceIndexFile, ForgettingAPhotoRewritesTheFileWithoutItsFaces) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    write_two(file);
    const std::string whole = zorva_test::read_text(file);
    fi::Index index;
    index.reset(KEY, 4, file);
    index.insert_with_view(zm::PhotoId{2}, BOX_A, std::vector<float>{1, 1, 1, 1}, BOX_A);  // unsaved, goes too
    index.mark_no_embedding(zm::PhotoId{2}, {0, 0, 1, 1});
    // An embedding of another length is no usable embedding: nothing is stored.
    index.insert_with_view(zm::PhotoId{1}, BOX_B, std::vector<float>{1, 1, 1}, BOX_B);
    // Three values do not fit dimension 4. The face is remembered as having no embedding, so
    // `needs` stops asking for it while `get` still finds nothing.
    EXPECT_FALSE(index.needs(zm::PhotoId{1}, BOX_B));
    EXPECT_FALSE(index.get(zm::PhotoId{1}, BOX_B));
    index.forget_photo(zm::PhotoId{2});
    EXPECT_TRUE(index.needs(zm::PhotoId{2}, BOX_B));
    EXPECT_TRUE(index.needs(zm::PhotoId{2}, {0, 0, 1, 1}));
    // An append cannot take a record out, so this save rewrites the file. Photo 1's record stays,
    // and its unusable second face is not written.
    ASSERT_TRUE(index.save());
    EXPECT_EQ(zorva_test::read_text(file), whole.substr(0, 20 + 56));
}

// In a child that may write no file beyond the first record's end plus a few bytes: the
// append of the next two fails midway, is cut back, and succeeds once the limit is lifted.
TEST(FaceIndexFile, AFailedAppendIsCutBackAndTriedAgain) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    fi::Index first;
    first.reset(KEY, 4, file);
    first.insert_with_view(zm::PhotoId{1}, BOX_A, std::vector<float>{1, 2, 3, 4}, BOX_A);
    ASSERT_TRUE(first.save());
    const std::string before = zorva_test::read_text(file);
    // The size limit and the ignored signal hold for a whole process, so they are set in a child,
    // which hands its findings back as text.
    const auto got = zorva_test::in_child([&](std::string& out) {
        fi::Index index;
        index.reset(KEY, 4, file);
        index.insert_with_view(zm::PhotoId{2}, BOX_A, std::vector<float>{5, 6, 7, 8}, BOX_A);
        index.insert_with_view(zm::PhotoId{3}, BOX_A, std::vector<float>{5, 6, 7, 8}, BOX_A);
        // By default a write past the limit ends the process with this signal. Once it is ignored
        // the write fails with an error, which is what the save has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The file has 76 bytes, so the limit is 136: the first new record ends at 132 and fits,
        // the second would end at 188 and does not. The hard limit stays open because the process
        // could not raise the soft one again without it.
        const rlimit small{before.size() + 60, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const auto failed = index.save();
        out += failed ? std::string("saved") : failed.error().message;
        out += "|" + std::to_string(fs::file_size(file));
        const rlimit lifted{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &lifted);
        // The failed save kept both faces as unsaved, so this one writes them without a new insert
        // and the file grows to 188 bytes.
        out += index.save() ? "|saved" : "|failed";
    });
    EXPECT_EQ(got, file.string() + ": File too large|" + std::to_string(before.size()) + "|saved");
    fi::Index after;
    after.reset(KEY, 4, file);
    EXPECT_EQ(after.size(), 3u);
    EXPECT_EQ(fs::file_size(file), before.size() + 2 * 56);
}

TEST(FaceIndexFile, AKillBetweenTheTemporaryFileAndTheRenameKeepsTheOldFile) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-embeddings-m.bin";
    write_two(file);
    const std::string old = zorva_test::read_text(file);
    const auto got = zorva_test::in_child([&](std::string&) {
        fi::Index index;
        index.reset(KEY, 4, file);
        // Forgetting a stored photo forces a whole rewrite through a temporary file. An added face
        // would be appended, and the hook before the rename would not be reached.
        index.forget_photo(zm::PhotoId{2});
        // SIGKILL cannot be caught, so no destructor or clean-up runs in the child and the folder
        // stays just as it was at that moment.
        index.before_rename = [] { std::raise(SIGKILL); };
        (void)index.save();
    });
    EXPECT_EQ(got, "[child failed]");
    EXPECT_EQ(zorva_test::read_text(file), old);
    const auto left = temporaries_in(dir.path());
    ASSERT_EQ(left.size(), 1u) << "the killed write's file, for the next opening's sweep";
    EXPECT_EQ(zorva_test::read_text(dir / left[0]), old.substr(0, 20 + 56)) << "written whole before the rename";
}

TEST(FaceSearchedFile, RemovingAPhotoRewritesTheFileWithoutIt) {
    const zorva_test::TempDir dir;
    const auto file = dir / "face-scanned.bin";
    fi::Scanned searched({'B', 'N', 'F', 'S'}, std::string(fi::SEARCHED_ID));
    // The length 7 is given because the text contains a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(searched.header(), std::string("BNFS\x01\x0d\x00", 7) + "yunet-2023mar");
    searched.reset(file);
    for (std::uint64_t id : {4, 5, 6}) searched.insert(zm::PhotoId{id});
    ASSERT_TRUE(searched.save());
    searched.insert(zm::PhotoId{7});
    searched.remove(zm::PhotoId{7});  // unsaved: gone from the next write too
    searched.remove(zm::PhotoId{5});
    searched.remove(zm::PhotoId{99});
    EXPECT_FALSE(searched.contains(zm::PhotoId{5}));
    ASSERT_TRUE(searched.save());
    // Two numbers of eight bytes each, 4 and 6, in the order of insertion. 7 was removed before it
    // was ever written, 5 was taken out of the file by the rewrite, and removing the unknown 99
    // changed nothing.
    EXPECT_EQ(zorva_test::read_text(file),
              searched.header() + std::string("\x04\0\0\0\0\0\0\0\x06\0\0\0\0\0\0\0", 16));
}

// The open library's face files, through the session: kept per library, saved when another
// library opens, and forgetting a photo whose file content an operation replaced.
class LibraryFaceFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zorva::engine::LibraryFiles{session}.open_library(first, false));
        for (std::uint64_t id : {1, 2}) {
            auto photo = zm::Photo::create(zm::PhotoId{id}, zm::Source::file((temp / "p.jpg").string()), "p.jpg",
                                           "jpeg", 40, 30, "2026-09-28T09:30:00");
            ASSERT_TRUE(session.commit("Add Photo", zorva::catalog::ops::AddPhoto{std::move(photo)}));
        }
        // Opening a library leaves the face files without a path, so they are pointed at the
        // library's folder here, after the opening. The faces inserted below stay unsaved, which
        // lets a test see whether the switch saves them.
        auto& files = session.library.face_files;
        files.index.reset(KEY, 4, first / "face-embeddings-m.bin");
        files.searched.reset(first / "face-scanned.bin");
        for (std::uint64_t id : {1, 2}) {
            files.index.insert_with_view(zm::PhotoId{id}, BOX_A, std::vector<float>{1, 2, 3, 4}, BOX_A);
            files.searched.insert(zm::PhotoId{id});
        }
    }

    // The order matters: `first` is built from `temp`, and `session`, declared last, is destroyed
    // first, while the folder it may still write to exists.
    zorva_test::TempDir temp;
    fs::path first = temp / "first";
    zorva::engine::Session session;
};

TEST_F(LibraryFaceFiles, OpeningAnotherLibrarySavesTheOldFilesAndStartsEmpty) {
    const auto generation = session.faces.generation;
    ASSERT_TRUE(zorva::engine::LibraryFiles{session}.open_library(temp / "second", false));
    EXPECT_EQ(session.faces.generation, generation + 1);
    // Without a path the emptied files belong to no library, so a face inserted now cannot end up
    // in the old library's file.
    const auto& files = session.library.face_files;
    EXPECT_EQ(files.index.size(), 0u);
    EXPECT_FALSE(files.index.path());
    EXPECT_EQ(files.searched.size(), 0u);
    EXPECT_FALSE(files.searched.path());
    fi::Index saved;
    saved.reset(KEY, 4, first / "face-embeddings-m.bin");
    EXPECT_EQ(saved.size(), 2u);
    fi::Scanned searched({'B', 'N', 'F', 'S'}, std::string(fi::SEARCHED_ID));
    searched.reset(first / "face-scanned.bin");
    EXPECT_EQ(searched.list(), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(LibraryFaceFiles, AReplacedFileContentForgetsThePhotosFaces) {
    auto& files = session.library.face_files;
    // Saving first puts both photos on disk, so the later saves have to take photo 2 out of the
    // files and not merely leave it unwritten.
    ASSERT_TRUE(files.index.save());
    ASSERT_TRUE(files.searched.save());
    const auto* photo = session.library.catalog.find_photo(zm::PhotoId{2});
    // The commit alone has to clear the faces; the test calls neither `forget_photo` nor `remove`.
    // Faces found in the old picture say nothing about the new content.
    ASSERT_TRUE(session.commit("Replace", zorva::catalog::ops::SetContent{photo->id, 80, 60, 1234, std::nullopt, {}, {}}));
    EXPECT_FALSE(files.index.get(zm::PhotoId{2}, BOX_A));
    EXPECT_TRUE(files.index.get(zm::PhotoId{1}, BOX_A));
    EXPECT_FALSE(files.searched.contains(zm::PhotoId{2}));
    ASSERT_TRUE(files.index.save());
    ASSERT_TRUE(files.searched.save());
    EXPECT_EQ(fs::file_size(first / "face-embeddings-m.bin"), 20u + 56u);
    EXPECT_EQ(zorva_test::read_text(first / "face-scanned.bin"),
              files.searched.header() + std::string("\x01\0\0\0\0\0\0\0", 8));
}

}  // namespace
