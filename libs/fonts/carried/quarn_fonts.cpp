/*
 * Embeds eight font files and builds the table of carried fonts over them. The rows only view
 * static data, the script lists and the embedded bytes, so the table owns nothing and is ready
 * before any dynamic initialisation. Row order matters, because the fallback sorts are stable and
 * settle ties by it.
 */
#include "embed.h"
#include "zorva/fonts/carried.h"

// The first argument becomes the assembler label, so it must be spelled exactly as in the
// declarations below, or linking fails.
ZORVA_EMBED_FILE(zorva_font_ipaex_mincho, ZORVA_FONT_IPAEX_MINCHO_PATH);
ZORVA_EMBED_FILE(zorva_font_biz_udpgothic, ZORVA_FONT_BIZ_UDPGOTHIC_PATH);
ZORVA_EMBED_FILE(zorva_font_biz_udpgothic_bold, ZORVA_FONT_BIZ_UDPGOTHIC_BOLD_PATH);
ZORVA_EMBED_FILE(zorva_font_biz_udmincho, ZORVA_FONT_BIZ_UDMINCHO_PATH);
ZORVA_EMBED_FILE(zorva_font_noto_sans_cjk, ZORVA_FONT_NOTO_SANS_CJK_PATH);
ZORVA_EMBED_FILE(zorva_font_noto_sans_arabic, ZORVA_FONT_NOTO_SANS_ARABIC_PATH);
ZORVA_EMBED_FILE(zorva_font_noto_sans_thai, ZORVA_FONT_NOTO_SANS_THAI_PATH);
ZORVA_EMBED_FILE(zorva_font_noto_sans_georgian, ZORVA_FONT_NOTO_SANS_GEORGIAN_PATH);

extern "C" {
// Inside the braces extern is needed to make this a declaration; a const array without an
// initialiser would otherwise be an ill-formed definition. The bound also sets the length of the
// span in the table.
extern const unsigned char zorva_font_ipaex_mincho[ZORVA_FONT_IPAEX_MINCHO_SIZE];
extern const unsigned char zorva_font_biz_udpgothic[ZORVA_FONT_BIZ_UDPGOTHIC_SIZE];
extern const unsigned char zorva_font_biz_udpgothic_bold[ZORVA_FONT_BIZ_UDPGOTHIC_BOLD_SIZE];
extern const unsigned char zorva_font_biz_udmincho[ZORVA_FONT_BIZ_UDMINCHO_SIZE];
extern const unsigned char zorva_font_noto_sans_cjk[ZORVA_FONT_NOTO_SANS_CJK_SIZE];
extern const unsigned char zorva_font_noto_sans_arabic[ZORVA_FONT_NOTO_SANS_ARABIC_SIZE];
extern const unsigned char zorva_font_noto_sans_thai[ZORVA_FONT_NOTO_SANS_THAI_SIZE];
extern const unsigned char zorva_font_noto_sans_georgian[ZORVA_FONT_NOTO_SANS_GEORGIAN_SIZE];
}

namespace zorva::fonts {
namespace {

// Listing two codes has an effect in cjk_fallback, which ranks a font with a single script ahead
// of such a font.
constexpr std::array<std::string_view, 2> JPAN_LATN{"Jpan", "Latn"};
constexpr std::array<std::string_view, 2> HANS_LATN{"Hans", "Latn"};
constexpr std::array<std::string_view, 1> ARAB{"Arab"};
constexpr std::array<std::string_view, 1> THAI{"Thai"};
constexpr std::array<std::string_view, 1> GEOR{"Geor"};

// The face named "Noto Sans CJK SC" in Debian's collection of the Noto Sans CJK faces.
constexpr unsigned NOTO_SANS_CJK_SC_INDEX = 2;

}  // namespace

// Row 0 carries IPAex Mincho, the Mincho face Debian has in place of Shippori Mincho.
constinit const std::array<QuarnFont, 8> QUARN_FONTS{{
    {"IPAexMincho", "Regular", JPAN_LATN, zorva_font_ipaex_mincho},
    {"BIZ UDPGothic", "Regular", JPAN_LATN, zorva_font_biz_udpgothic},
    {"BIZ UDPGothic", "Bold", JPAN_LATN, zorva_font_biz_udpgothic_bold},
    {"BIZ UDMincho", "Regular", JPAN_LATN, zorva_font_biz_udmincho},
    {"Noto Sans CJK SC", "Regular", HANS_LATN, zorva_font_noto_sans_cjk, NOTO_SANS_CJK_SC_INDEX},
    {"Noto Sans Arabic", "Regular", ARAB, zorva_font_noto_sans_arabic},
    {"Noto Sans Thai", "Regular", THAI, zorva_font_noto_sans_thai},
    {"Noto Sans Georgian", "Regular", GEOR, zorva_font_noto_sans_georgian},
}};

}  // namespace zorva::fonts
