// The buttons' looks and sizes, the preview-only notice's texts: what needs no window.
#include "zorva/ui/widgets/button.h"

#include <gtest/gtest.h>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::button {
namespace {

using kit::Color32;
using theme::ThemeKind;
using theme::Tokens;

// Opaque white does two jobs below: the text colour expected on filled buttons, and the colour
// whose contrast with itself is exactly 1.
constexpr Color32 WHITE{255, 255, 255, 255};

// The expected numbers show the order of the steps. A fill is first settled for its theme, then
// darkened for the state, and a disabled look is scaled down together with its alpha. Danger at
// rest is 0xc6 = 198; hovered is 174, about 0.88 of that, and pressed is 154, about 0.78. The
// states therefore start from the already darkened fill.
TEST(ButtonLook, ColoursOfEveryKindAndState) {
    // The theme is part of each row because the same kind and state can give another fill in
    // another theme.
    struct Case {
        const char* name;
        ThemeKind theme;
        ButtonKind kind;
        ButtonState state;
        Look look;
    };
    // Secondary and quiet rows compare with the theme's own tokens, so a retuned token keeps them
    // passing. The disabled rows hold literal numbers and have to be worked out again.
    const Tokens charcoal = Tokens::for_kind(ThemeKind::Charcoal);
    // A `Look` lists the fill, the border and the text, and `{}` stands for a part that is not
    // drawn. Disabled colours are premultiplied: alpha 115 is 0.45 of 255, so the primary fill 1,
    // 101, 221 becomes 0, 45, 99 and white becomes 115 in every channel.
    const Case cases[] = {
        {"primary_kept", ThemeKind::Charcoal, ButtonKind::Primary, ButtonState::Rest, {Color32{1, 0x65, 0xdd, 255}, {}, WHITE}},
        {"primary_hovered", ThemeKind::Midnight, ButtonKind::Primary, ButtonState::Hovered, {Color32{1, 0x59, 0xc2, 255}, {}, WHITE}},
        {"primary_pressed", ThemeKind::Charcoal, ButtonKind::Primary, ButtonState::Pressed, {Color32{1, 0x4f, 0xac, 255}, {}, WHITE}},
        {"primary_disabled_dimmed_and_translucent", ThemeKind::Charcoal, ButtonKind::Primary, ButtonState::Disabled,
         {Color32{0, 45, 99, 115}, {}, Color32{115, 115, 115, 115}}},
        {"danger_darkened_twice", ThemeKind::Charcoal, ButtonKind::Danger, ButtonState::Rest, {Color32{0xc6, 0x42, 0x42, 255}, {}, WHITE}},
        {"danger_hovered", ThemeKind::Charcoal, ButtonKind::Danger, ButtonState::Hovered, {Color32{0xae, 0x3a, 0x3a, 255}, {}, WHITE}},
        {"danger_pressed", ThemeKind::Midnight, ButtonKind::Danger, ButtonState::Pressed, {Color32{0x9a, 0x33, 0x33, 255}, {}, WHITE}},
        {"silver_primary_not_darkened", ThemeKind::Silver, ButtonKind::Primary, ButtonState::Rest, {Color32{0x0a, 0x62, 0xd0, 255}, {}, WHITE}},
        {"paper_danger_not_darkened", ThemeKind::Paper, ButtonKind::Danger, ButtonState::Rest, {Color32{0xc8, 0x34, 0x34, 255}, {}, WHITE}},
        {"secondary_rest", ThemeKind::Charcoal, ButtonKind::Secondary, ButtonState::Rest, {charcoal.control, charcoal.control_border, charcoal.text}},
        {"secondary_hovered", ThemeKind::Charcoal, ButtonKind::Secondary, ButtonState::Hovered, {charcoal.control_hover, charcoal.control_border, charcoal.text}},
        {"secondary_pressed", ThemeKind::Charcoal, ButtonKind::Secondary, ButtonState::Pressed, {charcoal.control_pressed, charcoal.control_border, charcoal.text}},
        {"secondary_disabled", ThemeKind::Charcoal, ButtonKind::Secondary, ButtonState::Disabled,
         {Color32{16, 16, 16, 115}, Color32{34, 34, 34, 115}, Color32{102, 102, 102, 115}}},
        {"quiet_rest_unfilled", ThemeKind::Charcoal, ButtonKind::Quiet, ButtonState::Rest, {{}, {}, charcoal.text}},
        {"quiet_hovered", ThemeKind::Charcoal, ButtonKind::Quiet, ButtonState::Hovered, {charcoal.control_hover, {}, charcoal.text}},
        {"quiet_pressed", ThemeKind::Charcoal, ButtonKind::Quiet, ButtonState::Pressed, {charcoal.control_pressed, {}, charcoal.text}},
        {"quiet_disabled_text_only", ThemeKind::Charcoal, ButtonKind::Quiet, ButtonState::Disabled, {{}, {}, Color32{102, 102, 102, 115}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(look(Tokens::for_kind(c.theme), c.kind, c.state), c.look);
    }
}

// The numbers agree with the WCAG contrast ratio, 1.05 / (L + 0.05) for a colour of relative
// luminance L against white. They are rounded to one decimal, hence the tolerance of 0.1.
TEST(ButtonLook, ContrastAgainstWhite) {
    EXPECT_NEAR(contrast_with_white(Color32{1, 0x65, 0xdd, 255}), 5.4, 0.1);
    // This is the one fill here under 4.5, the ratio WCAG AA asks for text of normal size. The
    // danger fill expected in the test above, 0xc6 0x42 0x42, comes to about 4.9.
    EXPECT_NEAR(contrast_with_white(Color32{0xe0, 0x4a, 0x4a, 255}), 4.0, 0.1);
    EXPECT_NEAR(contrast_with_white(Color32{0x0a, 0x62, 0xd0, 255}), 5.7, 0.1);
    EXPECT_NEAR(contrast_with_white(Color32{0xc8, 0x34, 0x34, 255}), 5.3, 0.1);
    // Equal luminances give 1.05 / 1.05, so no rounding tolerance is needed.
    EXPECT_DOUBLE_EQ(contrast_with_white(WHITE), 1.0);
}

// The width adds up the paddings, the icon, the gap and the label, and is then raised to the
// minimum width; the height depends on the size alone.
TEST(ButtonSize, FromTheLabelIconAndMinimumWidth) {
    struct Case {
        const char* name;
        ButtonSize size;
        bool icon;
        // `text` is the label's width already measured, not the label, so no font is needed. A
        // `min_width` of 0 sets no lower bound.
        float text, min_width;
        kit::Vec2 want;
    };
    // Small text of 40 gives 40 + 16 = 56, which a minimum of 72 overrides. An icon without text
    // makes a medium button square, 30 by 30, so no gap is left for a missing label. With 50 of
    // text it is 96 wide: the other 46 are the icon, the gap and the paddings.
    const Case cases[] = {
        {"small_text", ButtonSize::Small, false, 40, 0, {56, 24}},
        {"small_text_min_width", ButtonSize::Small, false, 40, 72, {72, 24}},
        {"medium_icon_only_square", ButtonSize::Medium, true, 0, 0, {30, 30}},
        {"medium_icon_and_text", ButtonSize::Medium, true, 50, 0, {96, 30}},
        {"large_nothing_is_the_padding", ButtonSize::Large, false, 0, 0, {32, 36}},
        {"large_icon_and_text", ButtonSize::Large, true, 100, 260, {260, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Designated initialisers must follow the order in which `Button` declares its fields; the
        // fields left out keep their defaults.
        Button b{.min_width = c.min_width, .size = c.size};
        if (c.icon) b.icon = icons::Icon::Info;
        EXPECT_EQ(b.size_for(c.text), c.want);
    }
    for (const ButtonSize s : {ButtonSize::Small, ButtonSize::Medium, ButtonSize::Large}) {
        const Metrics m = metrics(s);
        // `icon_text_padding` is a stored sum of three other metrics. Changing the icon side, the
        // gap or the text padding of a size means changing it too.
        EXPECT_EQ(m.icon_text_padding, m.icon_side + m.gap + m.text_padding);
    }
}

TEST(ButtonWidget, KeyReplacedByTheLastOne) {
    Button b;
    // The second call works on what the first returns. That has to be `b` itself: with a copy
    // returned, `b` would keep "button:first".
    b.widget("button:first").widget("button:dialogOk");
    EXPECT_EQ(b.widget_key, "button:dialogOk");
}

}  // namespace
}  // namespace zorva::ui::button

namespace zorva::ui::widgets {
namespace {

using i18n::Locale;

// Each side of the background is capped at 32, so 60 by 20 becomes 32 by 20. The icon is 0.62 of
// the rectangle's shorter side, capped at 22: 28 gives 17.36 and 20 gives 12.4, while 40 would
// give 24.8 and is cut to 22.
TEST(IconButton, BackgroundAndIconSquares) {
    struct Case {
        const char* name;
        float w, h, background_w, background_h, icon;
    };
    const Case cases[] = {
        {"small_28", 28, 28, 28, 28, 17.36f},
        {"large_40_capped", 40, 40, 32, 32, 22},
        {"wide_and_short", 60, 20, 32, 20, 12.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rectangle starts away from the origin, so squares centred without its offset would
        // fail the centre checks.
        const kit::Rect rect = kit::Rect::from_min_size({10, 10}, {c.w, c.h});
        // The binding goes by position: the background comes first, then the icon.
        const auto [background, icon] = icon_button_squares(rect);
        EXPECT_FLOAT_EQ(background.width(), c.background_w);
        EXPECT_FLOAT_EQ(background.height(), c.background_h);
        EXPECT_NEAR(icon.width(), c.icon, 1e-4);
        EXPECT_EQ(icon.center(), rect.center());
        EXPECT_EQ(background.center(), rect.center());
    }
}

TEST(MenuButton, TheSubMenuChevronSixteenPointsFromTheRight) {
    const kit::Rect entry = kit::Rect::from_min_size({0, 100}, {200, 22});
    // The right edge is at 200, so x is 200 - 16 = 184; y is the entry's middle, 100 + 22 / 2 =
    // 111.
    EXPECT_EQ(sub_menu_chevron_centre(entry, 8), (kit::Pos2{184, 111}));
}

constexpr std::string_view NIKON =
    "Nikon High Efficiency NEF (HE / HE★, a licensed JPEG XS-based codec; shoot RAW Lossless "
    "compressed to edit the raw data)";

// The variant is what stands before the first opening parenthesis, with the spaces at both ends
// trimmed. Cutting at the last one instead would leave "Canon CR3 (craw" in the nested row.
TEST(PreviewOnly, VariantOfTheReason) {
    struct Case {
        const char* name;
        std::string_view reason, variant;
    };
    const Case cases[] = {
        {"nikon_details_dropped", NIKON, "Nikon High Efficiency NEF"},
        {"no_details_trimmed", "  Sony ARW 4.0 lossless  ", "Sony ARW 4.0 lossless"},
        {"starts_with_details_empty", " (details)", ""},
        {"first_parenthesis_only", "Canon CR3 (craw (small))", "Canon CR3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preview_only_variant(c.reason), c.variant);
    }
}

// The language is one setting for the whole process, and the text functions read it instead of
// taking it as a parameter. It must be set before each call and put back at the end.
TEST(PreviewOnly, ExplanationAndDecoderTextPerLanguage) {
    struct Case {
        Locale language;
        // The colon and the space after it belong to the translation: Chinese and Japanese use a
        // full-width colon with no space, French puts a space before it.
        std::string_view explanation_start, decoder_prefix;
    };
    const Case cases[] = {
        {Locale::English, "Kelvara Zorva can't decode this raw variant yet (Sony ARW 4.0). You're", "Decoder: "},
        {Locale::German, "Kelvara Zorva kann diese RAW-Variante noch nicht dekodieren (Sony ARW 4.0). Du", "Decoder: "},
        {Locale::SimplifiedChinese, "Kelvara Zorva 暂时无法解码这种 RAW 变体（Sony ARW 4.0）。", "解码器："},
        {Locale::TraditionalChinese, "Kelvara Zorva 目前還無法解碼這種 RAW 變體（Sony ARW 4.0）。", "解碼器："},
        {Locale::Japanese, "Kelvara ZorvaはこのRAWの形式（Sony ARW 4.0）をまだ", "デコーダー："},
        {Locale::Portuguese, "O Kelvara Zorva ainda não consegue decodificar esta variante RAW (Sony ARW 4.0). Você", "Decodificador: "},
        {Locale::Spanish, "Kelvara Zorva aún no puede decodificar esta variante RAW (Sony ARW 4.0). Se", "Decodificador: "},
        {Locale::Russian, "Kelvara Zorva пока не умеет декодировать этот вариант RAW (Sony ARW 4.0). Вы", "Декодер: "},
        {Locale::French, "Kelvara Zorva ne peut pas encore décoder cette variante RAW (Sony ARW 4.0). Vous", "Décodeur : "},
        {Locale::Ukrainian, "Kelvara Zorva ще не може декодувати цей варіант RAW (Sony ARW 4.0). Ви", "Декодер: "},
        {Locale::Polish, "Kelvara Zorva nie obsługuje jeszcze tego wariantu RAW (Sony ARW 4.0). Edytujesz", "Dekoder: "},
        {Locale::Czech, "Kelvara Zorva tuto variantu RAW zatím neumí dekódovat (Sony ARW 4.0). Upravujete", "Dekodér: "},
        {Locale::Italian, "Kelvara Zorva non sa ancora decodificare questa variante raw (Sony ARW 4.0). Stai", "Decodificatore: "},
        {Locale::Georgian, "Kelvara Zorva ჯერ ვერ დეკოდირებს RAW-ის ამ ვარიანტს (Sony ARW 4.0). თქვენ", "დეკოდერი: "},
    };
    // The language is set here as well, so this text does not depend on what an earlier test left
    // behind.
    const std::string english_nikon = [] {
        i18n::set_language(Locale::English);
        return preview_only_explanation(NIKON);
    }();
    EXPECT_TRUE(english_nikon.starts_with("Nikon High Efficiency NEF (HE / HE★) uses intoPIX TicoRAW compression."));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language.code()));
        i18n::set_language(c.language);
        // Only the part before the parenthesis may reach the sentence: "lossless, 14-bit" has to
        // be gone from it.
        EXPECT_TRUE(preview_only_explanation("Sony ARW 4.0 (lossless, 14-bit)").starts_with(c.explanation_start))
            << preview_only_explanation("Sony ARW 4.0 (lossless, 14-bit)");
        // The Nikon text comes through the catalogs (English while a catalog lacks it).
        EXPECT_EQ(preview_only_explanation(NIKON),
                  i18n::tr("Nikon High Efficiency NEF (HE / HE★) uses intoPIX TicoRAW compression. Kelvara Zorva does not currently have a license for this codec, so only the camera's embedded JPEG preview is available, not the raw sensor data. To edit raw data, shoot Lossless compressed NEF or convert existing HE files to DNG using a licensed converter."));
        // Unlike the explanation, the decoder line keeps the reason uncut, details included.
        EXPECT_EQ(preview_only_decoder_text(NIKON), std::string(c.decoder_prefix) + std::string(NIKON)) << "the whole reason";
    }
    // Later tests in the same process read this setting too.
    i18n::set_language(Locale::English);
    // A reason with nothing before its parenthesis gives an empty variant; the sentence keeps its
    // form around "()".
    EXPECT_TRUE(preview_only_explanation(" (details)").starts_with("Kelvara Zorva can't decode this raw variant yet (). "))
        << "nothing between the parentheses";
}

}  // namespace
}  // namespace zorva::ui::widgets
