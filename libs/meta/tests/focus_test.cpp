/*
 * Checks the focus point from camera metadata in two halves. The FocusSony tests start from one
 * baseline shot, change a few maker note entries, turn the shot into TIFF bytes and read them back
 * through the EXIF reader, so a result covers parsing, the choice of point and its scaling to the
 * frame. Tests beside them cover the name tables, the camera check and a whole JPEG. The
 * FocusPoint tests need no image bytes: they build points directly and pin cleaning, equality,
 * word lists and the JSON form.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "focus_fixtures.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/meta/exif.h"
#include "zorva/meta/extract.h"
#include "zorva/meta/focus_sony.h"

namespace zorva::meta::focus {
namespace {

using testing::area_used_entry;
using testing::byte_entry;
using testing::Bytes;
using testing::NoteEntry;
using testing::short_entry;
using testing::SonyShot;
using tiff::ByteOrder;

constexpr auto LE = ByteOrder::Little;

// Frame width and height come first, then the focus position in the same pixels, so the fraction
// across the frame is x / w and down it y / h. The byte order has to agree with the order of the
// shot that carries the entry; the big-endian case below sets both.
NoteEntry location(std::uint16_t w, std::uint16_t h, std::uint16_t x, std::uint16_t y, ByteOrder o = LE) {
    return short_entry(o, 0x2027, {w, h, x, y});
}

// AF-C, Flexible Spot, tracking off, focus at (3000, 2000) of 6000 x 4000.
SonyShot shot() {
    SonyShot s;
    // Area code 3 reads as Flexible Spot, a setting under which a point in the exact middle counts
    // as real. Neither the frame size 0x2037 nor an area used entry is present, so a case that
    // needs one adds it itself.
    s.note = {byte_entry(0x201B, 3), byte_entry(0x201C, 3), byte_entry(0x2021, 0), location(6000, 4000, 3000, 2000)};
    return s;
}

// A failed read also returns nullopt, which a check for "no focus point" would accept. The
// expectation on md keeps such a failure from passing as a correct empty answer.
std::optional<FocusPoint> focus_of(const SonyShot& s) {
    auto md = exif::try_read_exif(testing::sony_tiff(s));
    EXPECT_TRUE(md);
    return md ? md->focus : std::nullopt;
}

// The corners come out of divisions, so they are compared with a small tolerance and not bit for
// bit.
void expect_rect(const std::optional<FocusPoint>& p, geom::Rect want) {
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->rect.x0, want.x0, 1e-12);
    EXPECT_NEAR(p->rect.y0, want.y0, 1e-12);
    EXPECT_NEAR(p->rect.x1, want.x1, 1e-12);
    EXPECT_NEAR(p->rect.y1, want.y1, 1e-12);
}

// Replaces the entry with the same tag in place, or appends it when the tag is new. The note thus
// keeps one entry per tag, and a case can override a baseline value without leaving the old one
// for the reader to find first.
void set(SonyShot& s, NoteEntry e) {
    for (auto& old : s.note)
        if (old.tag == e.tag) {
            old = std::move(e);
            // The entry has been moved from by now, so the loop must end here and not reach the
            // push_back below.
            return;
        }
    s.note.push_back(std::move(e));
}

// Removing a tag the note doesn't hold changes nothing.
void drop(SonyShot& s, std::uint16_t tag) {
    std::erase_if(s.note, [&](const NoteEntry& e) { return e.tag == tag; });
}

// The expected corners follow from the 120 px square: half of it is 60 px, which is 60 / 6000 =
// 0.01 across and 60 / 4000 = 0.015 down. Around the centre (0.5, 0.5) that gives 0.49 to 0.51 and
// 0.485 to 0.515.
TEST(FocusSony, BothModelsWithAndWithoutTheHeader) {
    for (const char* model : {"ILCE-1", "ILCE-7SM3"}) {
        for (bool header : {true, false}) {
            SonyShot s = shot();
            s.model = model;
            s.sony_header = header;
            auto p = focus_of(s);
            SCOPED_TRACE(std::string(model) + (header ? " with header" : " bare"));
            // No frame size tag: a square of 3 % of the shorter side, 120 px.
            expect_rect(p, {0.49, 0.485, 0.51, 0.515});
            EXPECT_EQ(p->mode, "AF-C");
            EXPECT_EQ(p->area, "Flexible Spot");
            // Tracking code 0 gives no text at all, so words() ends after the area.
            EXPECT_EQ(p->tracking, std::nullopt);
            EXPECT_EQ(p->words(), (std::vector<std::string>{"AF-C", "Flexible Spot"}));
        }
    }
}

// Table of single changes to the baseline shot. Each row edits a fresh copy and then judges the
// point read back; rows that end in `none` expect the read itself to succeed and just the point to
// be missing.
TEST(FocusSony, Cases) {
    struct Case {
        const char* name;
        std::function<void(SonyShot&)> change;
        std::function<void(const std::optional<FocusPoint>&)> check;
    };
    const auto none = [](const std::optional<FocusPoint>& p) { EXPECT_FALSE(p); };
    const auto some = [](const std::optional<FocusPoint>& p) { EXPECT_TRUE(p); };
    const std::vector<Case> cases = {
        {"make Sony Corporation", [](SonyShot& s) { s.make = "Sony Corporation"; }, some},
        {"make sony", [](SonyShot& s) { s.make = "sony"; }, some},
        {"make Canon", [](SonyShot& s) { s.make = "Canon"; }, none},
        {"model ILCE-7M4", [](SonyShot& s) { s.model = "ILCE-7M4"; }, none},
        {"model ilce-1", [](SonyShot& s) { s.model = "ilce-1"; }, none},
        {"model with spaces around", [](SonyShot& s) { s.model = "  ILCE-1 "; }, some},
        {"manual focus", [](SonyShot& s) { set(s, byte_entry(0x201B, 0)); }, none},
        {"no focus mode", [](SonyShot& s) { drop(s, 0x201B); },
         [](const std::optional<FocusPoint>& p) {
             // The mode is optional: without it the point stays and merely loses that text. Manual
             // focus, in the row above, is different, because there the mode is known and removes
             // the point.
             ASSERT_TRUE(p);
             EXPECT_FALSE(p->mode);
         }},
        {"focus mode above 255 counts as absent", [](SonyShot& s) { set(s, short_entry(LE, 0x201B, {256})); },
         [](const std::optional<FocusPoint>& p) {
             // Cut down to one byte, 256 would become 0, which is Manual, and the point would
             // vanish. That it stays shows the value is dropped whole instead of being truncated.
             ASSERT_TRUE(p);
             EXPECT_FALSE(p->mode);
         }},
        {"no location", [](SonyShot& s) { drop(s, 0x2027); }, none},
        {"three location values", [](SonyShot& s) { set(s, short_entry(LE, 0x2027, {6000, 4000, 3000})); }, none},
        {"zero width", [](SonyShot& s) { set(s, location(0, 4000, 0, 2000)); }, none},
        {"x beyond width", [](SonyShot& s) { set(s, location(6000, 4000, 6001, 2000)); }, none},
        {"x at the right edge", [](SonyShot& s) { set(s, location(6000, 4000, 6000, 2000)); },
         [](const std::optional<FocusPoint>& p) {
             ASSERT_TRUE(p);
             // The centre lies at 6000 / 6000 = 1, so the square would run from 0.99 to 1.01. The
             // right side is clamped to exactly 1, hence the exact comparison, while the left side
             // keeps its place and the rectangle ends up half as wide.
             EXPECT_EQ(p->rect.x1, 1.0);
             EXPECT_NEAR(p->rect.x0, 0.99, 1e-12);
         }},
        {"centre with area Wide, no area used, tracking off",
         [](SonyShot& s) {
             set(s, location(8640, 5760, 4320, 2880));
             set(s, byte_entry(0x201C, 0));
         },
         none},
        {"centre with area Flexible Spot", [](SonyShot& s) { set(s, location(8640, 5760, 4320, 2880)); },
         [](const std::optional<FocusPoint>& p) {
             // The same centred position yields nothing in the row above, where the area is Wide.
             // With Flexible Spot the middle is a position like others, so it must survive. The
             // midpoint is checked here, not the size.
             ASSERT_TRUE(p);
             EXPECT_NEAR((p->rect.x0 + p->rect.x1) / 2, 0.5, 1e-12);
             EXPECT_NEAR((p->rect.y0 + p->rect.y1) / 2, 0.5, 1e-12);
         }},
        {"centre with area Wide and face tracking",
         [](SonyShot& s) {
             set(s, location(8640, 5760, 4320, 2880));
             set(s, byte_entry(0x201C, 0));
             set(s, byte_entry(0x2021, 1));
         },
         [](const std::optional<FocusPoint>& p) {
             // A centred position with area Wide is given up when nothing else speaks for it;
             // tracking code 1 is enough to keep it.
             ASSERT_TRUE(p);
             EXPECT_EQ(p->tracking, "Face tracking");
         }},
        {"centre with area Wide and area used Multi is no point",
         [](SonyShot& s) {
             set(s, location(8640, 5760, 4320, 2880));
             set(s, byte_entry(0x201C, 0));
             set(s, area_used_entry(3 | 0x80, 0));
         },
         none},
        {"area used equal to the area setting is dropped; tracking 1 then speaks",
         [](SonyShot& s) {
             set(s, byte_entry(0x201C, 1));
             set(s, byte_entry(0x2021, 1));
             set(s, area_used_entry(3, 1));
         },
         [](const std::optional<FocusPoint>& p) {
             // Area used 1 repeats area setting 1, Center, and adds nothing. It must not hide the
             // tracking tag, whose code 1 then supplies the text.
             ASSERT_TRUE(p);
             EXPECT_EQ(p->area, "Center");
             EXPECT_EQ(p->tracking, "Face tracking");
         }},
        {"area used Human Eye Tracking", [](SonyShot& s) { set(s, area_used_entry(3 | 0x80, 21)); },
         [](const std::optional<FocusPoint>& p) {
             // The mode byte here is 3 | 0x80 = 0x83, yet it still matches focus mode 3, so its
             // top bit takes no part in the comparison. The words come out in the order mode,
             // area, tracking.
             ASSERT_TRUE(p);
             EXPECT_EQ(p->tracking, "Human Eye Tracking");
             EXPECT_EQ(p->words(), (std::vector<std::string>{"AF-C", "Flexible Spot", "Human Eye Tracking"}));
         }},
        {"area used Multi at the centre is no point", [](SonyShot& s) { set(s, area_used_entry(3, 0)); }, none},
        {"area used Multi gives way to Lock On AF",
         [](SonyShot& s) {
             set(s, location(6000, 4000, 1000, 1000));
             set(s, area_used_entry(3, 0));
             set(s, byte_entry(0x2021, 2));
         },
         [](const std::optional<FocusPoint>& p) {
             // The position is moved off the centre first, because Multi at the centre gives no
             // point, as the row above shows. Multi itself adds no text, which leaves tracking
             // code 2 to name Lock On AF.
             ASSERT_TRUE(p);
             EXPECT_EQ(p->tracking, "Lock On AF");
         }},
        {"area used 255 is no point at all", [](SonyShot& s) { set(s, area_used_entry(3, 255)); }, none},
        {"area used 255 with another mode byte is ignored", [](SonyShot& s) { set(s, area_used_entry(2, 255)); },
         some},
        {"area used with 23 bytes is ignored", [](SonyShot& s) { set(s, area_used_entry(3, 255, 23)); }, some},
        {"area used without a focus mode is ignored",
         [](SonyShot& s) {
             // An area used entry counts when its mode byte matches the focus mode. With the mode
             // gone there is nothing to match, so the value 255, which removes the point in an
             // earlier row, has no effect.
             drop(s, 0x201B);
             set(s, area_used_entry(3, 255));
         },
         some},
        {"area used 15 on a centred frame with area Wide keeps the point",
         [](SonyShot& s) {
             set(s, location(8640, 5760, 4320, 2880));
             set(s, byte_entry(0x201C, 0));
             set(s, area_used_entry(3, 15));
         },
         [](const std::optional<FocusPoint>& p) {
             // The capital T in "Face Tracking" tells the source: area used 15 is spelled this
             // way, while code 1 of the tracking tag reads "Face tracking". Area used 15 also
             // keeps a centred point with area Wide, which area used 0 does not.
             ASSERT_TRUE(p);
             EXPECT_EQ(p->area, "Wide");
             EXPECT_EQ(p->tracking, "Face Tracking");
         }},
        {"frame size from 0x2037", [](SonyShot& s) { set(s, testing::undefined_entry(0x2037, {0x58, 0x02, 0x90, 0x01, 1, 0})); },
         [&](const std::optional<FocusPoint>& p) { expect_rect(p, {0.45, 0.45, 0.55, 0.55}); }},
        {"frame size with a zero flag falls back to the square",
         [](SonyShot& s) { set(s, testing::undefined_entry(0x2037, {0x58, 0x02, 0x90, 0x01, 0, 0})); },
         [&](const std::optional<FocusPoint>& p) { expect_rect(p, {0.49, 0.485, 0.51, 0.515}); }},
        {"frame size of three bytes falls back to the square",
         [](SonyShot& s) { set(s, testing::undefined_entry(0x2037, {0x58, 0x02, 0x90})); },
         [&](const std::optional<FocusPoint>& p) { expect_rect(p, {0.49, 0.485, 0.51, 0.515}); }},
        {"big-endian maker note",
         [](SonyShot& s) {
             // The order of the shot and that of the multi-byte entries change together. The note
             // is replaced as a whole, so the area setting of the baseline is gone too.
             s.order = ByteOrder::Big;
             s.note = {byte_entry(0x201B, 2), location(6000, 4000, 3000, 2000, ByteOrder::Big),
                       testing::undefined_entry(0x2037, {0x02, 0x58, 0x01, 0x90})};
         },
         [&](const std::optional<FocusPoint>& p) {
             // The frame size bytes 02 58 and 01 90 read big-endian are 600 and 400, a tenth of
             // 6000 and 4000, so the box reaches 0.05 to each side of the centre. The
             // little-endian row above gets the same box from swapped bytes. Four bytes suffice
             // here, without the flag that the six-byte entries carry after the sizes.
             expect_rect(p, {0.45, 0.45, 0.55, 0.55});
             EXPECT_EQ(p->mode, "AF-S");
             // No area entry is in the replaced note, so the field stays empty.
             EXPECT_FALSE(p->area);
         }},
        {"rotated 90 degrees", [](SonyShot& s) {
             // The position is off the centre, at 1500 / 6000 = 1000 / 4000 = 0.25, because a
             // centred point would stay centred under a quarter turn. Afterwards x runs from 1 -
             // 0.265 = 0.735 to 1 - 0.235 = 0.765, and y takes over the old x range.
             s.orientation = 6;
             set(s, location(6000, 4000, 1500, 1000));
         },
         // Stored (0.24, 0.235)-(0.26, 0.265) turns a quarter clockwise: x from 1 - y.
         [&](const std::optional<FocusPoint>& p) { expect_rect(p, {0.735, 0.24, 0.765, 0.26}); }},
    };
    for (const auto& c : cases) {
        // Set before the read, so that a failure inside focus_of also carries the name of the row.
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one change from leaking into the next.
        SonyShot s = shot();
        c.change(s);
        c.check(focus_of(s));
    }
}

// Make and model stay those of a supported Sony camera, so the header of the maker note alone must
// stop the decoding.
TEST(FocusSony, OtherMakerNotesAreNotDecoded) {
    SonyShot s = shot();
    auto bytes = testing::sony_tiff(s);
    // Overwrite the Sony header with Nikon's: same size, so the layout stays.
    const auto t = tiff::Tiff::parse(bytes);
    ASSERT_TRUE(t);
    // 37500 is the EXIF MakerNote tag. Its offset counts from the start of the TIFF, which is also
    // the start of `bytes`, so it can index the buffer directly.
    const std::uint64_t at = t->exif()->get(37500)->offset;
    // The length is given as 12 because the header holds NUL bytes; a copy that stops at the first
    // NUL would write just "Nikon".
    std::copy_n("Nikon\0\x02\x10\0\0MM", 12, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    auto md = exif::try_read_exif(bytes);
    ASSERT_TRUE(md);
    // An undecoded maker note is no error: the other metadata must still arrive, as the model
    // below shows.
    EXPECT_FALSE(md->focus);
    EXPECT_EQ(md->model, "ILCE-1");
}

// Takes the path through a whole file: the TIFF is wrapped as an Exif payload in an APP1 segment
// (0xE1) of a JPEG, and extract() has to find it there.
TEST(FocusSony, ExtractOfAJpegCarriesTheFocusPoint) {
    const Bytes file = testing::jpeg({{0xE1, testing::exif_payload(testing::sony_tiff(shot()))}});
    const Metadata md = extract(file);
    ASSERT_TRUE(md.focus);
    EXPECT_EQ(md.focus->mode, "AF-C");
}

// Unknown codes, also those in gaps between known ones, give nullopt and no placeholder text.
// Several codes may share a name: 3 and 4 are both Flexible Spot, 1 and 9 both Center. The area
// setting and area used have separate tables, so 14 is unknown in one and Tracking in the other.
TEST(FocusSony, NameTables) {
    EXPECT_EQ(focus_mode_name(0), "Manual");
    EXPECT_EQ(focus_mode_name(1), std::nullopt);
    EXPECT_EQ(focus_mode_name(7), "AF-D");
    EXPECT_EQ(focus_mode_name(8), std::nullopt);
    EXPECT_EQ(area_setting_name(4), "Flexible Spot");
    EXPECT_EQ(area_setting_name(9), "Center");
    EXPECT_EQ(area_setting_name(13), "Custom AF Area");
    EXPECT_EQ(area_setting_name(2), std::nullopt);
    EXPECT_EQ(area_setting_name(14), std::nullopt);
    EXPECT_EQ(area_used_name(14), "Tracking");
    EXPECT_EQ(area_used_name(20), "Animal Eye Tracking");
    EXPECT_EQ(area_used_name(16), std::nullopt);
    EXPECT_EQ(area_used_name(22), std::nullopt);
}

// The argument is make and model in one string. The make is compared without regard to case and
// the model with it; outer spaces are ignored. The model must match to its end, so "ILCE-1 II"
// isn't taken for an ILCE-1, and a make or a model alone isn't enough.
TEST(FocusSony, CameraSupportedAndDecoderTag) {
    for (const char* yes : {"SONY ILCE-7SM3", "sony ILCE-1", "Sony ILCE-1  ", "  SONY Corporation ILCE-1"})
        EXPECT_TRUE(camera_supported(yes)) << yes;
    for (const char* no : {"Sony", "Sony ILCE-1 II", "Canon ILCE-1", "Sony ilce-1", "", "ILCE-1", "Son ILCE-1"})
        EXPECT_FALSE(camera_supported(no)) << no;
    // The exact text is pinned, model list included, so supporting another model changes this
    // expectation too.
    EXPECT_EQ(decoder_tag(), "sony-v1:ILCE-1,ILCE-7SM3");
}

TEST(FocusPoint, Sanitized) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        geom::Rect in;
        // nullopt means the rectangle can't be repaired and the whole point is given up.
        std::optional<geom::Rect> want;
    };
    // Swapped corners are put in order and sides outside 0 to 1 are clamped. The span 1.2 to 1.5
    // clamps to 1 to 1, has no width left and is refused like the empty box after it. An infinite
    // side is refused before clamping could turn 0.2 to infinity into a plausible 0.2 to 1.
    const std::vector<Case> cases = {
        {{0.2, 0.3, 0.4, 0.5}, geom::Rect{0.2, 0.3, 0.4, 0.5}},
        {{0.4, 0.5, 0.2, 0.3}, geom::Rect{0.2, 0.3, 0.4, 0.5}},
        {{-0.5, 0.9, 0.1, 1.5}, geom::Rect{0, 0.9, 0.1, 1}},
        {{1.2, 0.1, 1.5, 0.2}, std::nullopt},
        {{0.2, 0.2, 0.2, 0.4}, std::nullopt},
        {{0.2, 0.2, inf, 0.4}, std::nullopt},
        {{std::nan(""), 0.2, 0.3, 0.4}, std::nullopt},
    };
    for (const auto& c : cases) {
        FocusPoint p{c.in, "AF-C", std::nullopt, std::nullopt};
        auto s = p.sanitized();
        ASSERT_EQ(s.has_value(), c.want.has_value()) << geom::debug_text(c.in);
        if (s) {
            // Exact comparison holds because the results are input values, reordered or replaced
            // by 0 or 1, with no arithmetic on them.
            EXPECT_EQ(s->rect, *c.want);
            EXPECT_EQ(s->mode, "AF-C");
        }
    }
}

TEST(FocusPoint, EqualityAndWords) {
    // The area is an empty string here, not absent. Equality tells the two apart, as the changed
    // tracking of `b` shows, but words() skips the empty text.
    FocusPoint a{{0.1, 0.2, 0.3, 0.4}, "AF-C", "", std::nullopt};
    EXPECT_EQ(a, a);
    FocusPoint b = a;
    b.tracking = "";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.words(), std::vector<std::string>{"AF-C"});
    // NaN is unequal to itself, so a point with a NaN corner differs even from itself. Code that
    // looks for changes by comparing points would see one each time.
    FocusPoint nan = a;
    nan.rect.x0 = std::nan("");
    EXPECT_NE(nan, nan);
}

// Absent texts are left out on writing instead of being written as null, and whole numbers keep a
// decimal point (1.0). Reading is more lenient than writing.
TEST(FocusPoint, Json) {
    const FocusPoint bare{{0.25, 0.5, 0.75, 1}, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(zorva::json::to_text(bare), R"({"rect":{"x0":0.25,"y0":0.5,"x1":0.75,"y1":1.0}})");
    const FocusPoint full{{0.25, 0.5, 0.75, 1}, "AF-C", "Zone", "Face tracking"};
    EXPECT_EQ(zorva::json::to_text(full),
              R"({"rect":{"x0":0.25,"y0":0.5,"x1":0.75,"y1":1.0},"mode":"AF-C","area":"Zone","tracking":"Face tracking"})");
    EXPECT_EQ(zorva::json::from_text<FocusPoint>(zorva::json::to_text(full)), full);
    EXPECT_EQ(zorva::json::from_value<FocusPoint>(zorva::json::to_value(full)), full);

    // On reading, null counts as absent, unknown keys are skipped, the order of keys is free and
    // the rectangle may be a plain array of four numbers.
    EXPECT_EQ(zorva::json::from_text<FocusPoint>(R"({"tracking":null,"extra":1,"rect":[0.25,0.5,0.75,1]})"), bare);
    // The point itself may be an array as well, with its fields by position; texts missing at the
    // end are absent.
    EXPECT_EQ(zorva::json::from_text<FocusPoint>(R"([[0.25,0.5,0.75,1]])"), bare);
    FocusPoint mode_only = bare;
    mode_only.mode = "AF-C";
    EXPECT_EQ(zorva::json::from_text<FocusPoint>(R"([{"x0":0.25,"y0":0.5,"x1":0.75,"y1":1},"AF-C"])"), mode_only);

    // The rectangle is the one required field, and the message must name it.
    auto no_rect = zorva::json::from_text<FocusPoint>(R"({"mode":"AF-C"})");
    ASSERT_FALSE(no_rect);
    EXPECT_NE(no_rect.error().message().find("missing field `rect`"), std::string::npos) << no_rect.error().message();
    auto wrong = zorva::json::from_text<FocusPoint>(R"("AF-C")");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().message().find("struct FocusPoint"), std::string::npos) << wrong.error().message();
    // An unquoted key isn't valid JSON, so this fails in the syntax before fields matter. Just the
    // failure is checked, not its wording.
    auto bad_key = zorva::json::from_text<FocusPoint>(R"({5:1})");
    ASSERT_FALSE(bad_key);
}

}  // namespace
}  // namespace zorva::meta::focus
