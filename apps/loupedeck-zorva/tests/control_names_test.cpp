// Names of the console's controls and the vendor's actions, as the log shows them.
#include <gtest/gtest.h>

#include <map>

#include "loupedeck_zorva/actions.h"

namespace {

using namespace loupedeck_zorva::actions;

// Controls with names; every number not listed has none (for turns and presses alike).
const std::map<int, std::string> TURN_NAMES = {
    {1, "P1 (Hue)"},     {2, "P2 (Hue)"},     {8, "P8 (Hue)"},       {9, "P1 (Sat)"},       {12, "P4 (Sat)"},
    {16, "P8 (Sat)"},    {17, "P1 (Lum)"},    {24, "P8 (Lum)"},      {25, "P1 (B&W)"},      {32, "P8 (B&W)"},
    {33, "Exposure"},    {34, "Blacks"},      {35, "Whites"},        {36, "Saturation"},    {37, "Vibrance"},
    {38, "Temperature"}, {39, "Tint"},        {40, "Highlights"},    {41, "D1"},            {42, "D2"},
    {44, "Shadows"},     {45, "Clarity"},     {46, "Contrast"},      {48, "Núm Crop (to)"},
};

// A sample of press names whose text is compared exactly. Up to 48 the control is a dial, and its
// name is the turn name behind "Nhấn "; from 49 on the names stand without that prefix.
const std::map<int, std::string> PRESS_NAMES = {
    {1, "Nhấn P1 (Hue)"},
    {12, "Nhấn P4 (Sat)"},
    {32, "Nhấn P8 (B&W)"},
    {33, "Nhấn Exposure"},
    {42, "Nhấn D2"},
    {46, "Nhấn Contrast"},
    {48, "Nhấn Núm Crop (to)"},
    {49, "C1"},
    {54, "C6"},
    {65, "Col (sao ↔ nhãn màu)"},
    {66, "1 sao"},
    {68, "3 sao"},
    {70, "5 sao"},
    {71, "nhãn đỏ"},
    {72, "nhãn vàng"},
    {73, "nhãn lục"},
    {74, "nhãn lam"},
    {75, "nhãn tím"},
    {76, "↑"},
    {77, "↓"},
    {78, "←"},
    {79, "→"},
    {80, "Preset P1"},
    {87, "Preset P8"},
    {88, "Export"},
    {92, "Copy"},
    {93, "Paste"},
    {95, "Undo"},
    {96, "Redo"},
    {97, "Screen Mode"},
    {98, "Hue"},
    {99, "Sat"},
    {100, "Lum"},
    {101, "B&W"},
    {102, "Before/After"},
    {110, "Fn"},
    {114, "L1"},
    {115, "L2"},
    {116, "L3"},
    {117, "Custom Mode"},
};

// Numbers whose names follow a rule between the listed ones.
bool named_turn(int n) { return (n >= 1 && n <= 42) || (n >= 44 && n <= 46) || n == 48; }
// Each number that has a turn name has a press name too, so the dial ranges are taken over from
// named_turn. A number in a gap, such as 43, 47 or 94, must have no press name.
bool named_press(int n) {
    return named_turn(n) || (n >= 49 && n <= 54) || (n >= 65 && n <= 88) || n == 92 || n == 93 ||
           (n >= 95 && n <= 102) || n == 110 || (n >= 114 && n <= 117);
}

// Walks the whole range of a control byte. The counter is an int because a std::uint8_t would wrap
// from 255 to 0 and the loop would not end.
TEST(ControlNames, EveryControlNumber) {
    for (int n = 0; n <= 255; ++n) {
        const auto turn = knob_name(static_cast<std::uint8_t>(n));
        const auto press = button_name(static_cast<std::uint8_t>(n));
        // Whether a name exists is checked for all 256 numbers, while its exact text is checked
        // only for those in the tables. Number 3 must have a turn name, for example, but its
        // wording is not compared here.
        EXPECT_EQ(turn.has_value(), named_turn(n)) << "turn " << n;
        EXPECT_EQ(press.has_value(), named_press(n)) << "press " << n;
        if (auto want = TURN_NAMES.find(n); want != TURN_NAMES.end()) {
            // Compares the optional itself with the string: an empty one is unequal, so a missing
            // name fails the expectation without being dereferenced.
            EXPECT_EQ(turn, want->second) << "turn " << n;
        }
        if (auto want = PRESS_NAMES.find(n); want != PRESS_NAMES.end()) {
            EXPECT_EQ(press, want->second) << "press " << n;
        }
        // A dial pressed is named after its turn.
        if (turn) {
            // Covers dials that PRESS_NAMES leaves out: 41 turns as "D1", so its press must read
            // "Nhấn D1".
            EXPECT_EQ(press, "Nhấn " + *turn) << "press " << n;
        }
    }
}

struct ReadableCase {
    std::string name;
    std::string readable;
};

class Readable : public testing::TestWithParam<ReadableCase> {};

TEST_P(Readable, SpacesBeforeCapitalsAfterSmallLetters) { EXPECT_EQ(readable(GetParam().name), GetParam().readable); }

// A space goes in only where a small letter stands directly before a capital: "ResetHSLValues" is
// split between t and H, but not between L and V. The text ends at the first "___", so a name that
// starts with it becomes empty. The literal "a\xff" "B" is in two pieces because B is a
// hexadecimal digit and would otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Names, Readable,
    testing::Values(ReadableCase{"HueAdjustmentRed", "Hue Adjustment Red"},
                    ReadableCase{"QuickDevelopAdjustWhiteBalance___Tint", "Quick Develop Adjust White Balance"},
                    ReadableCase{"ResetHSLValues", "Reset HSLValues"},
                    ReadableCase{"SetCropAspectRatio___16:9", "Set Crop Aspect Ratio"},
                    ReadableCase{"ActivateDevelopTool___loupe", "Activate Develop Tool"},
                    ReadableCase{"", ""},
                    ReadableCase{"___Exposure", ""},
                    ReadableCase{"a___b___c", "a"},
                    ReadableCase{"Rating3", "Rating3"},
                    ReadableCase{"Rating3Star", "Rating3Star"},  // a digit is neither case
                    ReadableCase{"already spaced Words", "already spaced Words"},
                    // Non-ASCII capitals and small letters count by their Unicode case.
                    ReadableCase{"tăngĐộSáng", "tăng Độ Sáng"},
                    ReadableCase{"αΒγ", "α Βγ"},
                    ReadableCase{"élanÉtoile", "élan Étoile"},
                    // Small letters count from U+00AA, capitals from U+00C0 only.
                    ReadableCase{"ªB", "ª B"},
                    ReadableCase{"µÀ", "µ À"},
                    ReadableCase{"a×b", "a×b"},
                    // Bytes that are no character are copied and break a run.
                    ReadableCase{"a\xff" "B", "a\xff" "B"}));

}  // namespace
