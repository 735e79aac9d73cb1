// Parameter sets read without decoding: Exp-Golomb codes, emulation prevention, picture
// sizes and the colour signalling of the video usability information.
#include "heif_test_util.h"
#include "zorva/heif/vui.h"

namespace zorva::heif::test {
namespace {

using vui::Bits;

TEST(HeifVui, ExpGolomb) {
    struct Case {
        Bytes bytes;
        std::optional<std::uint32_t> value;
    };
    // A code is n zeros, a one and n more bits, with the value 2^n - 1 plus those bits. 00111 has
    // n = 2 and the bits 11, so 3 + 3 = 6. With n = 31 and all ones the sum is 2^32 - 2, the last
    // row.
    const Case cases[] = {
        {{0x80}, 0},                      // 1
        {{0x40}, 1},                      // 010
        {{0x38}, 6},                      // 00111
        {{0, 0, 0, 0, 0x80}, std::nullopt},  // 32 zeros
        {{0, 0}, std::nullopt},           // runs out
        {{0, 0, 0, 1, 0xff, 0xff, 0xff, 0xfe}, 0xfffffffeu},  // 31 zeros, largest value
    };
    for (const auto& c : cases) {
        Bits b(c.bytes);
        EXPECT_EQ(b.ue(), c.value);
    }
    Bits b(Bytes{0xff});
    EXPECT_TRUE(b.skip(8));  // a skip may end at the end
    // All eight bits are used up, so a further read must fail.
    EXPECT_FALSE(b.flag());
}

TEST(HeifVui, Unescape) {
    // A 3 is dropped only after two zeros. In the second row the 3 that follows the dropped one
    // stays, in the third a single zero is not enough, and in the last the 3 goes although nothing
    // follows it.
    const std::pair<Bytes, Bytes> cases[] = {
        {{0, 0, 3, 1}, {0, 0, 1}},
        {{0, 0, 3, 3}, {0, 0, 3}},
        {{0, 3, 0}, {0, 3, 0}},
        {{0, 0, 0, 3}, {0, 0, 0}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(vui::unescape(in), out);
}

std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> sizes_of(const std::vector<Bytes>& nals) {
    // The spans borrow the bytes of the list, which may be a temporary of the caller; the returned
    // sizes are plain numbers and do not depend on it.
    std::vector<std::span<const std::uint8_t>> spans(nals.begin(), nals.end());
    return vui::coded_sizes(spans);
}

std::optional<vui::VuiSignal> signal_of(const Bytes& nal) {
    const std::span<const std::uint8_t> one[] = {nal};
    return vui::signal(one);
}

TEST(HeifVui, CodedSizeIgnoresTheConformanceWindow) {
    SpsFields f;
    f.width = 4032;
    f.height = 3040;
    f.window = true;  // crops to 4032 x 3024
    // The NAL type is the six bits after the top bit: 0x40 gives 32, a VPS, which must add no
    // entry to the sizes.
    const Bytes vps{0x40, 0x01, 0x0c};
    const auto sizes = sizes_of({vps, sps_nal(f)});
    ASSERT_TRUE(sizes);
    EXPECT_EQ(*sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4032, 3040}}));
    const Bytes nal = sps_nal(f);
    // The reader for sps_size starts after the two-byte NAL header.
    const Bytes payload(nal.begin() + 2, nal.end());
    Bits b(payload);
    EXPECT_EQ(vui::sps_size(b), (vui::SpsSize{4032, 3040, 0}));
}

TEST(HeifVui, SubLayersAreSkippedAndSevenRefused) {
    SpsFields f;
    // Extra sub-layers put more data ahead of the picture size, so a wrong skip would show up as a
    // wrong width or height.
    f.sub_layers_minus1 = 3;
    f.width = 640;
    f.height = 480;
    EXPECT_EQ(sizes_of({sps_nal(f)}), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{640, 480}}));
    // The field has three bits and can hold 7, but HEVC allows at most 6.
    f.sub_layers_minus1 = 7;
    EXPECT_FALSE(sizes_of({sps_nal(f)}));
    EXPECT_FALSE(signal_of(sps_nal(f)));
}

TEST(HeifVui, NoSpsGivesNoSizesAndNoSignal) {
    // 0x44 gives NAL type 34, a PPS.
    const Bytes pps{0x44, 0x01, 0xc0};
    const auto sizes = sizes_of({pps});
    // No SPS is a success with an empty list, while a broken SPS gives no list. The signal has no
    // value in either case.
    ASSERT_TRUE(sizes);
    EXPECT_TRUE(sizes->empty());
    EXPECT_FALSE(signal_of(pps));
    EXPECT_FALSE(sizes_of({Bytes{0x42}}));  // an SPS of one byte
}

TEST(HeifVui, Signal) {
    struct Case {
        const char* name;
        SpsFields fields;
        std::optional<vui::VuiSignal> expected;
    };
    // Each case starts from its own fresh fields with two short-term sets of three pictures, which
    // the parser has to step over correctly to reach the colour signalling.
    const auto with = [](auto change) {
        SpsFields f;
        f.short_term_sets = 2;
        f.pics_in_set = 3;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"no VUI", with([](SpsFields&) {}), vui::VuiSignal{false, 2, 2, 2}},
        {"full range, no description", with([](SpsFields& f) { f.vui_full_range = true; }), vui::VuiSignal{true, 2, 2, 2}},
        {"description", with([](SpsFields& f) {
             f.vui_full_range = false;
             f.description = std::array<std::uint8_t, 3>{9, 16, 9};
         }),
         vui::VuiSignal{false, 9, 16, 9}},
        {"no signal type", with([](SpsFields& f) {
             // Full range is requested, but with the signal type left out it is not signalled, so
             // the result falls back to limited range and the unspecified code 2.
             f.vui_full_range = true;
             f.video_signal = false;
         }),
         vui::VuiSignal{false, 2, 2, 2}},
        {"long-term pictures", with([](SpsFields& f) {
             f.long_term = true;
             // These two entries come before the colour signalling, so a miscounted bit here would
             // spoil the expected 1, 13, 6.
             f.long_term_count = 2;
             f.vui_full_range = true;
             f.description = std::array<std::uint8_t, 3>{1, 13, 6};
         }),
         vui::VuiSignal{true, 1, 13, 6}},
        {"65 short-term sets", with([](SpsFields& f) {
             // HEVC allows at most 64 sets. They are left empty so that their number alone causes
             // the refusal.
             f.short_term_sets = 65;
             f.pics_in_set = 0;
         }),
         std::nullopt},
        {"33 long-term pictures", with([](SpsFields& f) {
             f.long_term = true;
             // One more than the 32 that HEVC allows.
             f.long_term_count = 33;
         }),
         std::nullopt},
        {"a set of 33 pictures", with([](SpsFields& f) { f.pics_in_set = 33; }), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(signal_of(sps_nal(c.fields)), c.expected) << c.name;
}

TEST(HeifVui, PredictedShortTermSetCountsItsUsedPictures) {
    // Set 1 predicted from set 0 (2 pictures): three (used, use_delta) pairs.
    BitWriter b;
    b.bit(true);   // inter_ref_pic_set_prediction_flag
    b.bit(false);  // delta_rps_sign
    b.ue(0);       // abs_delta_rps_minus1
    // The delta flag is written only when the used flag is false, so the three pairs take five
    // bits: 1, then 0 1, then 0 0.
    b.bit(true);   // j 0 used
    b.bit(false);  // j 1 not used ...
    b.bit(true);   // ... but delta used
    b.bit(false);  // j 2 not used
    b.bit(false);  // nor delta
    const Bytes bytes = b.finish();
    Bits bits(bytes);
    // Holds the picture count of each earlier set. A predicted set reads one pair more than the
    // count of the set it refers to, here 2 + 1 = 3.
    const std::uint32_t earlier[] = {2};
    // Entry 0 counts as used and entry 1 through its delta flag; entry 2 has neither, which leaves
    // 2.
    EXPECT_EQ(vui::st_ref_pic_set(bits, 1, earlier), 2u);
    // The first reader has consumed the bits, so the same bytes need a new one.
    Bits again(bytes);
    EXPECT_FALSE(vui::st_ref_pic_set(again, 1, {}));  // no earlier set to predict from
}

TEST(HeifVui, ScalingListDataIsPassedOver) {
    BitWriter b;
    for (int size = 0; size < 4; ++size) {
        // The largest size has only matrices 0 and 3, so there are 3 x 6 + 2 = 20 lists in all.
        for (int m = 0; m < 6; m += size == 3 ? 3 : 1) {
            if (size == 0 && m == 0) {
                b.bit(true);  // explicit list of 16 coefficients
                for (int k = 0; k < 16; ++k) b.ue(1);
            } else if (size == 2 && m == 1) {
                // The DC value exists only for the two larger sizes; taking it for a coefficient
                // would shift everything after it.
                b.bit(true);  // DC value, then 64 coefficients
                b.ue(3);
                for (int k = 0; k < 64; ++k) b.ue(0);
            } else {
                // A list that is not explicit is a single code naming its reference, with no
                // coefficients after it.
                b.bit(false);
                b.ue(0);
            }
        }
    }
    // A marker right behind the lists: it reads back whole only if exactly the bits of the lists
    // were consumed.
    b.bits(0xa5, 8);
    const Bytes bytes = b.finish();
    Bits bits(bytes);
    ASSERT_TRUE(vui::scaling_list_data(bits));
    EXPECT_EQ(bits.u(), 0xa5);
    // Three bytes are 24 bits. The flag takes one and each coefficient, coded 010, takes three, so
    // the data ends inside the eighth of the 16 coefficients.
    Bytes cut(bytes.begin(), bytes.begin() + 3);
    Bits short_bits(cut);
    EXPECT_FALSE(vui::scaling_list_data(short_bits));
}

}  // namespace
}  // namespace zorva::heif::test
