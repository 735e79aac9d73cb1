/*
 * Holds the colour table of the four themes and turns one column of it into a Tokens record.
 * for_kind() keeps no state and returns a fresh record on each call, with sizes that are the same
 * for every kind.
 */
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::theme {
namespace {

// Each cast keeps the low eight bits of the shifted value, so 0x0165dd splits into 1, 101 and 221.
constexpr Color32 hex(std::uint32_t rgb) {
    return Color32::from_rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                             static_cast<std::uint8_t>(rgb));
}

// Columns: Charcoal, Midnight, Silver, Paper; rows in the order of the record's colours.
constexpr std::uint32_t COLOURS[27][4] = {
    {0x2d2d2d, 0x1e1e1e, 0xe6e6e6, 0xfafafa},  // panel
    {0x1c1c1c, 0x121212, 0xcfcfcf, 0xececec},  // panel_dark
    {0x0f0f0f, 0x080808, 0xd9d9d9, 0xf2f2f2},  // inset
    {0x1c1c1c, 0x121212, 0xcbcbcb, 0xe8e8e8},  // sunken
    {0x2d2d2d, 0x262626, 0xb4b4b4, 0xd2d2d2},  // bar_edge
    {0x1c1c1c, 0x0e0e0e, 0xc4c4c4, 0xe0e0e0},  // divider
    {0x232323, 0x181818, 0xdcdcdc, 0xf0f0f0},  // row
    {0x222222, 0x161616, 0xf6f6f6, 0xffffff},  // field
    {0x3c3c3c, 0x333333, 0xb8b8b8, 0xcccccc},  // field_border
    {0x242424, 0x191919, 0xf2f2f2, 0xffffff},  // control
    {0x4c4c4c, 0x404040, 0xb0b0b0, 0xc6c6c6},  // control_border
    {0x3a3a3a, 0x2e2e2e, 0xd2d2d2, 0xebebeb},  // control_hover
    {0x3f3f3f, 0x343434, 0xc4c4c4, 0xdedede},  // control_pressed
    {0x3f3f3f, 0x343434, 0xcacaca, 0xe2e2e2},  // selected
    {0xe2e2e2, 0xe2e2e2, 0x1c1c1c, 0x161616},  // text
    {0xbcbcbc, 0xbcbcbc, 0x383838, 0x343434},  // text_dim
    {0x8e8e8e, 0x8e8e8e, 0x6a6a6a, 0x707070},  // text_weak
    {0x5c5c5c, 0x5c5c5c, 0xa2a2a2, 0xababab},  // text_disabled
    {0x9a9a9a, 0x9a9a9a, 0x555555, 0x585858},  // icon
    {0x5a5a5a, 0x5a5a5a, 0xa8a8a8, 0xbdbdbd},  // track
    {0xa0a0a0, 0xa0a0a0, 0x5e5e5e, 0x606060},  // knob
    {0xe0e0e0, 0xe0e0e0, 0x262626, 0x202020},  // knob_hover
    {0x0165dd, 0x0165dd, 0x0a62d0, 0x0a62d0},  // accent
    {0xd8d8d8, 0xd8d8d8, 0x3a3a3a, 0x3a3a3a},  // star
    {0xf0f0f0, 0xf0f0f0, 0x2a2a2a, 0x2a2a2a},  // text_strong
    {0xe04a4a, 0xe04a4a, 0xc83434, 0xc83434},  // danger
    {0xe3a83c, 0xe3a83c, 0xb0761a, 0xb0761a},  // warning
};

}  // namespace

Tokens Tokens::for_kind(ThemeKind kind) {
    // The enum's value is the column, so its order must match the table's. The mask keeps the
    // index inside the four columns: a stray 5 would read column 1.
    const auto k = static_cast<std::size_t>(kind) & 3;
    // Rows are picked by number, so a row inserted in the middle of the table shifts all later
    // ones and the numbers below must move with it.
    const auto c = [k](std::size_t row) { return hex(COLOURS[row][k]); };
    // The tint is the same in every theme. It is premultiplied, so its 97, 14, 21 at alpha 110
    // stand for roughly 225, 32, 49 at 43 % opacity.
    return Tokens{
        .panel = c(0), .panel_dark = c(1), .inset = c(2), .sunken = c(3), .bar_edge = c(4), .divider = c(5),
        .row = c(6), .field = c(7), .field_border = c(8), .control = c(9), .control_border = c(10),
        .control_hover = c(11), .control_pressed = c(12), .selected = c(13), .text = c(14), .text_dim = c(15),
        .text_weak = c(16), .text_disabled = c(17), .icon = c(18), .track = c(19), .knob = c(20),
        .knob_hover = c(21), .accent = c(22), .star = c(23), .text_strong = c(24), .danger = c(25),
        .warning = c(26),
        .alert_tint = Color32::from_rgba_premultiplied(97, 14, 21, 110),
        .top_bar_height = 42, .bottom_bar_height = 48, .wide_extent = 270, .tool_strip_width = 48,
        .slider_height = 45, .small_extent = 57, .medium_extent = 166,
    };
}

// Lets widgets fade a token instead of adding a new one; icon_button() uses it with 0.7 for its
// hover background.
Color32 scaled(Color32 c, float factor) { return c.multiply(factor); }

}  // namespace zorva::ui::theme
