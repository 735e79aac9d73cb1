/*
 * Checks a square grid of logits through its whole life: quantised to signed bytes worth an eighth
 * each, packed as a raw DEFLATE stream, kept as Base64 text, then decoded, sampled and stored as
 * JSON. Hand-built streams reach byte values and faults that the encoder does not produce, and
 * Python's zlib acts as an independent judge in both directions. Reading a record from JSON does
 * not look inside its data; bad sides and bad data come to light in decode(), which gives a
 * reason, or in logits(), which gives just an empty result.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "zorva/develop/segmask.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
using zorva::develop::segmask::SegMask;
namespace segmask = zorva::develop::segmask;

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float INFf = std::numeric_limits<float>::infinity();

// A raw DEFLATE stream of one stored block: lets a test choose the inflated bytes exactly.
std::string stored_stream(const std::vector<std::uint8_t>& bytes) {
    // A stored block has a 16-bit length, so at most 65535 bytes fit; a longer input would wrap
    // the length and spoil the stream. The largest used here is 60000.
    const auto len = static_cast<std::uint16_t>(bytes.size());
    // 0x01 marks a final, stored block. The length follows low byte first, then its ones'
    // complement: four bytes give 01 04 00 fb ff. The masks are needed because ~ works on a
    // promoted int.
    std::vector<std::uint8_t> s{0x01, static_cast<std::uint8_t>(len & 0xff), static_cast<std::uint8_t>(len >> 8),
                                static_cast<std::uint8_t>(~len & 0xff), static_cast<std::uint8_t>((~len >> 8) & 0xff)};
    s.insert(s.end(), bytes.begin(), bytes.end());
    return zj::base64_encode(s);
}

// Runs Debian's python3 on `script` with `input` on standard input; a missing interpreter
// or a failing script fails the test.
std::string python(const std::string& script, const std::string& input) {
    // An absolute path, so the PATH of the test run cannot pick another interpreter.
    const char* PYTHON = "/usr/bin/python3";
    if (!std::filesystem::exists(PYTHON)) {
        // ADD_FAILURE records the failure without leaving the function, so an empty string is
        // returned and the callers then fail on their own count checks.
        ADD_FAILURE() << PYTHON << " is missing: it checks our DEFLATE data against Python's zlib";
        return {};
    }
    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test processes running at the same time apart. Calls within one process
    // reuse the names, which works because each call removes its files before it returns.
    const auto script_path = dir / ("zorva_segmask_" + std::to_string(::getpid()) + ".py");
    const auto input_path = dir / ("zorva_segmask_" + std::to_string(::getpid()) + ".in");
    std::FILE* f = std::fopen(script_path.c_str(), "w");
    std::fputs(script.c_str(), f);
    // Closing flushes the buffer; the child process would otherwise find a partial or empty
    // script.
    std::fclose(f);
    f = std::fopen(input_path.c_str(), "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    // popen gives a pipe in one direction only, so input comes from a file. Standard error is
    // merged into the output so that a Python traceback shows up in the failure message.
    const std::string cmd = std::string(PYTHON) + " " + script_path.string() + " < " + input_path.string() + " 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    // Reads until end of file before pclose. Only n bytes are appended, as a read can be shorter
    // than the buffer, and a null pipe skips the loop.
    for (std::size_t n; p && (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    // A pipe that could not be opened counts as -1, so it fails the same check as a script with a
    // non-zero exit.
    const int status = p ? pclose(p) : -1;
    std::filesystem::remove(script_path);
    std::filesystem::remove(input_path);
    EXPECT_EQ(status, 0) << cmd << "\n" << out;
    return out;
}

// Reads whitespace-separated integers and stops quietly at the first word that is not one. Error
// text therefore yields a short or empty list, and callers must check the size before indexing.
std::vector<long> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<long> v;
    for (long x; in >> x;) v.push_back(x);
    return v;
}

}  // namespace

// The stored byte is the logit times 8, rounded with halves away from zero and clamped to
// -127..127; decoding divides by 8.
TEST(SegMaskQuantise, RoundsHalvesAwayClampsAndZeroesNaN) {
    struct Case {
        float logit;
        std::int8_t stored;
        float decoded;
    };
    // 0.0625 times 8 is 0.5 and becomes 1, where rounding halves to even would give 0. 15.9375
    // gives 127.5, which would round to 128 and is clamped to 127, or 15.875. The negative end
    // stops at -127 although the type could hold -128.
    const Case cases[] = {
        {0.0625f, 1, 0.125f},   {-0.0625f, -1, -0.125f}, {0.05f, 0, 0.0f},         {0.1875f, 2, 0.25f},
        {-0.1875f, -2, -0.25f}, {20.0f, 127, 15.875f},   {-20.0f, -127, -15.875f}, {15.9375f, 127, 15.875f},
        {NaNf, 0, 0.0f},         {INFf, 127, 15.875f},     {-INFf, -127, -15.875f},   {-0.0f, 0, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(segmask::quantise(c.logit), c.stored) << c.logit;
        // A grid of one cell sends the same logit through encoding and decoding, so the byte and
        // the decoded value are checked together.
        auto grid = SegMask::from_logits(1, std::vector<float>{c.logit}).logits();
        ASSERT_TRUE(grid) << c.logit;
        EXPECT_EQ(*grid, std::vector<float>{c.decoded}) << c.logit;
    }
}

TEST(SegMaskEncode, KeepsOnlySideSquaredLogits) {
    const std::vector<float> five{1, 2, 3, 4, 5};
    // Side 2 needs four cells, so the fifth logit is dropped.
    EXPECT_EQ(SegMask::from_logits(2, five).logits(), (std::vector<float>{1, 2, 3, 4}));
    // Too few logits are stored as given, and the grid then does not decode.
    auto short_grid = SegMask::from_logits(2, std::span(five).first(3));
    // Encoding does not report the shortage. logits() only comes back empty, while decode() names
    // both counts.
    EXPECT_FALSE(short_grid.logits());
    EXPECT_EQ(short_grid.decode().error().message(), "segmentation data holds 3 cells, expected 4");
    // Side 0 stores an empty stream.
    auto empty = SegMask::from_logits(0, five);
    EXPECT_EQ(empty.data, "AwA=");
    EXPECT_FALSE(empty.logits());
    EXPECT_FALSE(empty.rect);
    // The four numbers after the logits go into rect in the order given; from_logits leaves rect
    // unset.
    auto in = SegMask::from_logits_in(1, five, 0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(in.rect, (std::array{0.1, 0.2, 0.3, 0.4}));
}

TEST(SegMaskDecode, ReadsEveryByteAsASignedEighth) {
    // As signed bytes these are -128, 127, 0 and -1, each divided by 8. The quantiser stops at
    // -127, so 0x80 has to come from a hand-built stream.
    SegMask m{2, stored_stream({0x80, 0x7f, 0x00, 0xff}), std::nullopt};
    EXPECT_EQ(m.logits(), (std::vector<float>{-16.0f, 15.875f, 0.0f, -0.125f}));
}

// Each row breaks one condition and pins the exact message, so the order of the checks in decode()
// matters too.
TEST(SegMaskDecode, RefusesUnusableGridsWithAClearReason) {
    struct Case {
        const char* what;
        SegMask mask;
        const char* message;
    };
    // A short grid reports its real count, while a long one reports only that the limit was
    // passed, whether by one cell or by 59999. The bytes ff ff ff name a reserved block type,
    // which no DEFLATE stream may use, and 01 01 00 stops inside the header of a stored block.
    const Case cases[] = {
        {"side 0", {0, stored_stream({}), {}}, "segmentation grid side 0 is outside 1..1024"},
        {"side 1025", {1025, stored_stream({1}), {}}, "segmentation grid side 1025 is outside 1..1024"},
        {"url-safe alphabet", {1, "AQEA/v-A", {}}, "segmentation data is not Base64 text"},
        {"underscore", {1, "AQEA_v+A", {}}, "segmentation data is not Base64 text"},
        {"too few cells", {2, stored_stream({1, 2, 3}), {}}, "segmentation data holds 3 cells, expected 4"},
        {"one cell too many", {2, stored_stream({1, 2, 3, 4, 5}), {}}, "segmentation data holds more than 4 cells"},
        {"far too many cells", {1, stored_stream(std::vector<std::uint8_t>(60000)), {}},
         "segmentation data holds more than 1 cells"},
        {"not deflate", {1, zj::base64_encode(std::vector<std::uint8_t>{0xff, 0xff, 0xff}), {}},
         "segmentation data is not a valid DEFLATE stream"},
        {"truncated", {1, zj::base64_encode(std::vector<std::uint8_t>{0x01, 0x01, 0x00}), {}},
         "segmentation data ends before its DEFLATE stream does"},
        {"empty text", {1, "", {}}, "segmentation data ends before its DEFLATE stream does"},
    };
    for (const auto& c : cases) {
        auto decoded = c.mask.decode();
        // error() may only be read on a failed result, so the test stops here if decoding
        // succeeded.
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_EQ(decoded.error().message(), c.message) << c.what;
        EXPECT_FALSE(c.mask.logits()) << c.what;
    }
}

TEST(SegMaskDecode, Side1025IsRefusedEvenWhenItsDataFits) {
    // 1050625 cells, one row and one column more than the largest grid allowed.
    const std::vector<float> cells(1025u * 1025u, 1.0f);
    // The encoder accepts this side; the limit of 1024 is applied when decoding.
    auto m = SegMask::from_logits(1025, cells);
    EXPECT_FALSE(m.logits());
    m.side = 1024;  // the same text is simply too long for a smaller grid
    // 1048576 is 1024 times 1024, fewer than the cells in the data.
    EXPECT_EQ(m.decode().error().message(), "segmentation data holds more than 1048576 cells");
}

TEST(SegMaskDecode, LenientBase64) {
    // All four are multiples of an eighth within range, so they survive quantising unchanged and
    // can be compared exactly.
    const std::vector<float> logits{1.5f, -2.0f, 0.25f, 7.0f};
    const SegMask m = SegMask::from_logits(2, logits);
    std::string spaced;
    // The inner += returns the string, so each character is followed by five kinds of whitespace.
    for (char c : m.data) (spaced += c) += " \n\t\r\f";
    // Three variants must decode alike: whitespace between all characters, junk after a padding
    // sign, and padding reduced to a single sign. The - and _ in the junk are refused when they
    // stand before the padding.
    for (const std::string& data : {spaced, m.data + "=garbage-_!", m.data.substr(0, m.data.find('=')) + "="}) {
        SegMask copy = m;
        copy.data = data;
        EXPECT_EQ(copy.logits(), logits) << data;
        EXPECT_NE(copy, m);  // same cells, other text: not the same mask
    }
}

// Grids we write inflate in Python's zlib to the quantised bytes, and grids that Python
// writes (level 8, raw DEFLATE) decode in ours to the same logits.
TEST(SegMaskPython, OurDataInflatesInPythonZlib) {
    constexpr std::uint32_t side = 40;
    std::vector<float> logits(side * side);
    // The wave reaches about 18, past the 15.875 limit, so some of the 1600 cells are clamped.
    for (std::size_t i = 0; i < logits.size(); ++i) logits[i] = static_cast<float>(std::sin(i * 0.37) * 18.0);
    logits[3] = NaNf;
    logits[4] = -INFf;
    const SegMask m = SegMask::from_logits(side, logits);
    // validate=True makes Python refuse characters outside the standard alphabet, so what we write
    // is held to a stricter rule than what we read. The -15 asks for raw DEFLATE without a zlib
    // header, and b - 256 turns an unsigned byte into a signed one, 255 into -1.
    const std::string out = python(
        "import base64, sys, zlib\n"
        "d = zlib.decompress(base64.b64decode(sys.stdin.read().strip(), validate=True), -15)\n"
        "print(' '.join(str(b - 256 if b > 127 else b) for b in d))\n",
        m.data);
    auto bytes = numbers(out);
    // Guards the indexing below and shows the start of Python's output if the count is off.
    ASSERT_EQ(bytes.size(), logits.size()) << out.substr(0, 200);
    for (std::size_t i = 0; i < logits.size(); ++i) EXPECT_EQ(bytes[i], segmask::quantise(logits[i])) << i;
}

// The opposite direction. The fixed random seed repeats the same noise on each run with the same
// generator.
TEST(SegMaskPython, PythonDataDecodesInOurs) {
    // A smooth grid (Huffman blocks) and a noisy one (stored blocks), both with byte 0x80.
    const std::string out = python(
        "import base64, random, sys, zlib\n"
        "random.seed(7)\n"
        "for side, noisy in ((288, False), (64, True)):\n"
        "    n = side * side\n"
        "    cells = [random.randrange(256) if noisy else (i // 97) % 256 for i in range(n)]\n"
        "    cells[5] = 128\n"
        "    c = zlib.compressobj(8, zlib.DEFLATED, -15)\n"
        "    data = c.compress(bytes(cells)) + c.flush()\n"
        "    print(side, base64.b64encode(data).decode())\n"
        "    print(' '.join(str(b - 256 if b > 127 else b) for b in cells))\n",
        "");
    std::istringstream lines(out);
    std::string header, cells;
    int grids = 0;
    // The script prints two lines per grid, side with data and then the cells, so both must be
    // read for a turn of the loop.
    while (std::getline(lines, header) && std::getline(lines, cells)) {
        std::istringstream h(header);
        SegMask m;
        // Extraction stops at whitespace, which Base64 text from Python's b64encode does not
        // contain, so the data arrives whole.
        h >> m.side >> m.data;
        const auto expected = numbers(cells);
        // Widened before multiplying, so the product is computed in size_t.
        ASSERT_EQ(expected.size(), std::size_t{m.side} * m.side);
        auto decoded = m.decode();
        ASSERT_TRUE(decoded) << m.side << ": " << decoded.error().message();
        ASSERT_EQ(decoded->size(), expected.size());
        // ASSERT ends the test at the first wrong cell instead of reporting up to 82944 of them.
        // Dividing a small integer by 8 is exact in float, so plain equality holds.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ((*decoded)[i], static_cast<float>(expected[i]) / 8.0f) << m.side << " cell " << i;
        // The script forces cell 5 to 128, which is -128 as a signed byte and -16 as a logit.
        EXPECT_EQ((*decoded)[5], -16.0f);
        ++grids;
    }
    // Without this count, a script that printed nothing would skip the loop and pass.
    EXPECT_EQ(grids, 2) << out.substr(0, 400);
}

TEST(SegMaskBounds, WholePhotoUnlessGivenAndUsable) {
    struct Case {
        std::optional<std::array<double, 4>> rect;
        std::optional<zorva::geom::Rect> bounds;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // No rect means the whole photo, 0 to 1 on both axes. A rect reaching past the photo is kept
    // as it is, while zero width, reversed edges, infinity and NaN give no bounds.
    const Case cases[] = {
        {std::nullopt, zorva::geom::Rect{0, 0, 1, 1}},
        {std::array{-0.5, 0.2, 1.5, 0.4}, zorva::geom::Rect{-0.5, 0.2, 1.5, 0.4}},
        {std::array{0.2, 0.2, 0.2, 0.5}, std::nullopt},
        {std::array{0.2, 0.5, 0.4, 0.1}, std::nullopt},
        {std::array{0.0, 0.0, inf, 1.0}, std::nullopt},
        {std::array{std::nan(""), 0.0, 1.0, 1.0}, std::nullopt},
    };
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    for (const auto& c : cases) EXPECT_EQ((SegMask{1, "", c.rect}.bounds()), c.bounds);
}

TEST(SegMaskSample, BilinearBetweenCellCentresClampedToTheBorder) {
    // Row by row from the top: 0 and 8, then 4 and 12. Cell centres lie at 0.25 and 0.75, so the
    // middle of the rect averages all four, 24 / 4 = 6.
    const std::vector<float> grid{0, 8, 4, 12};  // 2 × 2
    const zorva::geom::Rect r{0, 0, 1, 1};
    EXPECT_FLOAT_EQ(segmask::sample_logit(grid, 2, r, 0.25, 0.25), 0.0f);
    EXPECT_FLOAT_EQ(segmask::sample_logit(grid, 2, r, 0.75, 0.25), 8.0f);
    EXPECT_FLOAT_EQ(segmask::sample_logit(grid, 2, r, 0.5, 0.5), 6.0f);
    EXPECT_FLOAT_EQ(segmask::sample_logit(grid, 2, r, 0.5, 0.25), 4.0f);
    EXPECT_FLOAT_EQ(segmask::sample_logit(grid, 2, r, -3.0, 9.0), 4.0f);  // beyond: nearest border cell
    const zorva::geom::Rect half{0.5, 0, 1, 0.5};
    // Positions are taken relative to the rect: (0.625 - 0.5) / 0.5 and 0.125 / 0.5 are both 0.25,
    // the centre of the first cell.
    EXPECT_FLOAT_EQ(segmask::sample_logit(grid, 2, half, 0.625, 0.125), 0.0f);
    // Cells beyond a short list read as the missing logit.
    EXPECT_FLOAT_EQ(segmask::sample_logit(std::vector<float>{2, 2}, 2, r, 0.5, 0.75), -16.0f);
    EXPECT_FLOAT_EQ(segmask::sample_logit({}, 0, r, 0.5, 0.5), -16.0f);
    // Only the absence of NaN in the result is required for a NaN position; no particular value is
    // promised.
    EXPECT_FALSE(std::isnan(segmask::sample_logit(grid, 2, r, std::nan(""), 0.5)));
}

TEST(SegMaskJson, WritesSideDataAndRectOnlyWhenPresent) {
    // Writing does not decode, so a side that does not match its data is written as it stands.
    SegMask m{288, "AwA=", std::nullopt};
    EXPECT_EQ(zj::to_text(m), R"({"side":288,"data":"AwA="})");
    EXPECT_EQ(zj::value_text(zj::to_value(m)), R"({"data":"AwA=","side":288})");
    m.rect = std::array{0.25, 0.0, 1.0, 0.5};
    EXPECT_EQ(zj::to_text(m), R"({"side":288,"data":"AwA=","rect":[0.25,0.0,1.0,0.5]})");
    EXPECT_EQ(zj::value_text(zj::to_value(m)), R"({"data":"AwA=","rect":[0.25,0.0,1.0,0.5],"side":288})");
    zj::Fnv text_hash;
    text_hash.write(zj::to_text(m));
    // The hash of a mask equals the hash of its compact text, so a change in key order or number
    // format changes it as well.
    EXPECT_EQ(zj::fnv_hash(m), text_hash.finish());
}

TEST(SegMaskJson, ReadsObjectsAndArraysThroughEveryInput) {
    struct Case {
        const char* text;
        SegMask expected;
    };
    // Key order is free, unknown keys are skipped and a null rect equals a missing one. Sides such
    // as 0 or 5000 and text that is not Base64 are accepted here and refused only by decode(). The
    // array form goes by position, and its rect may be missing.
    const Case cases[] = {
        {R"({"side":2,"data":"x"})", {2, "x", std::nullopt}},
        {R"({"data":"x","rect":null,"side":2,"other":[1]})", {2, "x", std::nullopt}},
        {R"({"side":0,"data":"not base64!"})", {0, "not base64!", std::nullopt}},
        {R"({"side":5000,"data":""})", {5000, "", std::nullopt}},
        {R"({"side":1,"data":"","rect":[0,1,2.5,3]})", {1, "", std::array{0.0, 1.0, 2.5, 3.0}}},
        {R"([4294967295,"d"])", {4294967295u, "d", std::nullopt}},
        {R"([1,"d",[0,0,1,1]])", {1, "d", std::array{0.0, 0.0, 1.0, 1.0}}},
    };
    for (const auto& c : cases) {
        auto value = zj::parse_value(c.text);
        auto content = zj::parse_content(c.text);
        ASSERT_TRUE(value && content) << c.text;
        // The same text is read directly, from a JSON value and from buffered content, and all
        // three must agree.
        for (const auto& read :
             {zj::from_text<SegMask>(c.text), zj::from_value<SegMask>(*value), zj::from_content<SegMask>(*content)}) {
            ASSERT_TRUE(read) << c.text << ": " << read.error().message();
            EXPECT_EQ(*read, c.expected) << c.text;
        }
    }
}

TEST(SegMaskJson, RefusesBadRecords) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A value of the wrong kind, such as 288.5, is an invalid type, while an integer outside the
    // range, such as -1 or 4294967296, is an invalid value.
    const Case cases[] = {
        {R"({"data":"x"})", "missing field `side`"},
        {R"({"side":1})", "missing field `data`"},
        {R"({"side":288.5,"data":"x"})", "invalid type: floating point `288.5`, expected u32"},
        {R"({"side":-1,"data":"x"})", "invalid value: integer `-1`, expected u32"},
        {R"({"side":4294967296,"data":"x"})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"side":1,"data":7})", "invalid type: integer `7`, expected a string"},
        {R"({"side":1,"data":"x","rect":[0,0,1]})", "invalid length 3, expected an array of length 4"},
        {R"({"side":1,"data":"x","rect":[0,0,1,"1"]})", R"(invalid type: string "1", expected f64)"},
        {R"({"side":1,"data":"x","side":2})", "duplicate field `side`"},
        {R"([1])", "invalid length 1, expected struct SegMask with 2 or 3 elements"},
        {R"("x")", R"(invalid type: string "x", expected struct SegMask)"},
    };
    for (const auto& c : cases) {
        auto content = zj::parse_content(c.text);
        // Dereferenced without a check, so each row must be well-formed JSON even though it is a
        // bad record.
        auto read = zj::from_content<SegMask>(*content);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().message(), c.message) << c.text;
        auto text = zj::from_text<SegMask>(c.text);
        ASSERT_FALSE(text) << c.text;
        // rfind with position 0 tests for a prefix, which leaves room for the text reader to add
        // more after the message.
        EXPECT_EQ(text.error().message().rfind(c.message, 0), 0u) << text.error().message();
    }
    // One element beyond the three fields is refused, even though the rect is null.
    EXPECT_FALSE(zj::from_text<SegMask>(R"([1,"d",null,4])"));
}

TEST(SegMaskJson, EqualityComparesTextAndRectExactly) {
    SegMask a{2, "AAAA", std::array{0.0, 0.0, 1.0, 1.0}};
    SegMask b = a;
    // Negative zero compares equal to zero as a double, so the masks remain equal.
    b.rect->at(0) = -0.0;
    EXPECT_EQ(a, b);
    b.rect.reset();
    EXPECT_NE(a, b);
    // NaN differs from itself, so a mask with NaN in its rect is not even equal to itself.
    a.rect->at(2) = std::nan("");
    EXPECT_NE(a, a);
}

TEST(SegMaskDetail, KeepsTheFirstFourAndSkipsTheRestUnread) {
    const std::string one = R"({"side":1,"data":"a"})";
    auto six = zj::parse_content("[" + one + "," + one + "," + one + "," + one + "," + one + "," + one + "]");
    EXPECT_EQ(segmask::de_detail(*six).value().size(), 4u);
    // The fifth element is not a record at all, yet reading succeeds because nothing past the
    // fourth is interpreted.
    auto junk_fifth = zj::parse_content("[" + one + "," + one + "," + one + "," + one + ",7]");
    EXPECT_EQ(segmask::de_detail(*junk_fifth).value().size(), 4u);
    auto empty = zj::parse_content("[]");
    EXPECT_TRUE(segmask::de_detail(*empty).value().empty());

    // Among the first four a bad record fails the whole list instead of being skipped.
    auto no_data = zj::parse_content("[" + one + R"(,{"side":1}])");
    EXPECT_EQ(segmask::de_detail(*no_data).error().message(), "missing field `data`");
    auto null = zj::parse_content("null");
    EXPECT_EQ(segmask::de_detail(*null).error().message(), "invalid type: null, expected a list of segmentations");
}
