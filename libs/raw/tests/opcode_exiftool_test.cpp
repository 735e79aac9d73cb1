// Opcode lists written into the three DNG opcode tags of a TIFF are named by exiftool, and
// read back from the file as written.
#include <gtest/gtest.h>

#include "../../tiff/tests/tools.h"
#include "zorva/raw/opcode.h"
#include "zorva/tiff/tiff.h"
#include "zorva/tiff/writer.h"

namespace zorva::raw::opcodes {
namespace {

using tiff::test::quote;
using tiff::test::run;
using tiff::test::TempDir;
using tiff::test::write_file;

// A 4 x 2 grey TIFF is built with opcode lists in its tags, exiftool is asked to name the opcodes,
// and the same bytes are parsed back into lists. Each list that is not empty goes in as an
// Undefined value, so an empty one leaves its tag out. The exiftool command must be runnable,
// since any status but 0 ends the test.
tiff::IfdBuilder grey_picture(const OpcodeLists& lists) {
    tiff::IfdBuilder ifd;
    ifd.set(256, tiff::Value::Long{{4}}).set(257, tiff::Value::Long{{2}}).set(258, tiff::Value::Short{{8}});
    ifd.set(259, tiff::Value::Short{{1}}).set(262, tiff::Value::Short{{1}}).set(277, tiff::Value::Short{{1}});
    ifd.set_image(tiff::StripData{2, {std::vector<std::uint8_t>(8, 128)}});
    const std::pair<std::uint16_t, const std::vector<Opcode>*> tags[] = {
        {51008, &lists.list1}, {51009, &lists.list2}, {51022, &lists.list3}};
    for (const auto& [tag, list] : tags) {
        if (!list->empty()) ifd.set(tag, tiff::Value::Undefined{write_list(*list)});
    }
    return ifd;
}

// The three lists together hold each known id, 1 to 14, once, and each parameter block is valid,
// because a refused one would read back as Other and no longer equal its source.
OpcodeLists every_opcode() {
    std::array<double, 19> wr2{};
    wr2[0] = 1.0;
    // The last two of the 19 numbers are the minimum and maximum radius. The parser refuses a set
    // where they are equal, so the maximum cannot be left at 0.
    wr2[18] = 1.0;
    const OpcodeArea area{0, 0, 2, 4, 0, 1, 1, 1};
    OpcodeLists l;
    l.list1 = {Opcode{FixBadPixelsConstant{0, 1}}, Opcode{FixBadPixelsList{1, {{1, 1}}, {{0, 0, 1, 1}}}},
               Opcode{TrimBounds{0, 0, 2, 4}}, Opcode{MapTable{area, {0, 65535}}},
               Opcode{MapPolynomial{area, {0.0, 1.0}}}};
    l.list2 = {Opcode{GainMap{area, 1, 1, 0.0, 0.0, 0.0, 0.0, 1, {1.0f}}}, Opcode{DeltaPerRow{area, {0.f, 0.f}}},
               Opcode{DeltaPerColumn{area, {0.f}}}, Opcode{ScalePerRow{area, {1.f}}},
               Opcode{ScalePerColumn{area, {1.f}}}};
    l.list3 = {Opcode{WarpRectilinear{{{1, 0, 0, 0, 0, 0}}, 0.5, 0.5}}, Opcode{WarpFisheye{{{1, 0, 0, 0}}, 0.5, 0.5}},
               Opcode{FixVignetteRadial{{0.1, 0, 0, 0, 0}, 0.5, 0.5}},
               Opcode{WarpRectilinear2{{wr2}, 0.5, 0.5, false, true}}};
    return l;
}

TEST(OpcodeExiftool, ListsInTheOpcodeTagsAreNamedByExiftool) {
    TempDir dir;
    const OpcodeLists lists = every_opcode();
    // write_list takes no byte order and its output is big-endian, so only the TIFF structure
    // around the lists differs between the two files.
    for (tiff::ByteOrder order : {tiff::ByteOrder::Little, tiff::ByteOrder::Big}) {
        const auto bytes = tiff::TiffWriter{order, false}.write({grey_picture(lists)});
        ASSERT_TRUE(bytes.has_value());
        const auto path = dir / (order == tiff::ByteOrder::Little ? "le.tif" : "be.tif");
        write_file(path, *bytes);

        const auto r = run("exiftool -s -s -OpcodeList1 -OpcodeList2 -OpcodeList3 " + quote(path));
        ASSERT_EQ(r.status, 0) << r.out;
        // The names must follow list order, and the closing newline makes sure that no further
        // name comes after the last.
        EXPECT_NE(r.out.find("OpcodeList1: FixBadPixelsConstant, FixBadPixelsList, TrimBounds, MapTable, MapPolynomial\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("OpcodeList2: GainMap, DeltaPerRow, DeltaPerColumn, ScalePerRow, ScalePerColumn\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("OpcodeList3: WarpRectilinear, WarpFisheye, FixVignetteRadial, WarpRectilinear2\n"),
                  std::string::npos)
            << r.out;

        // Our reader gets the same lists back from the file.
        const auto file = tiff::Tiff::parse(*bytes);
        ASSERT_TRUE(file.has_value());
        // ASSERT macros return void and cannot be used in a lambda that returns a list, so a
        // missing tag is reported by EXPECT and yields an empty list.
        const auto list_at = [&](std::uint16_t tag) {
            const auto raw = file->ifds.at(0).bytes(tag);
            EXPECT_TRUE(raw.has_value()) << tag;
            return raw ? parse_list(*raw) : std::vector<Opcode>{};
        };
        EXPECT_EQ(list_at(51008), lists.list1);
        EXPECT_EQ(list_at(51009), lists.list2);
        EXPECT_EQ(list_at(51022), lists.list3);
    }
}

}  // namespace
}  // namespace zorva::raw::opcodes
