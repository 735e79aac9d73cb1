// The Info tab's composed texts. Every number goes through fmt, so a C locale with a decimal
// comma changes none of them; the sentences are one template per UI language.

#include "zorva/ui/panels/right/info_texts.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "zorva/catalog/model/analysis.h"
#include "zorva/meta/focus.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::panels::right::info_text {
namespace {

using i18n::Locale;
using Texts = std::array<std::string_view, Locale::COUNT>;

// The web map the map row opens.
constexpr std::string_view MAP_SITE = "https://www.openstreetmap.org";

// In the order of Locale::ALL.
constexpr Texts SHUTTER{
    "{} sec", "{} 秒", "{} 秒", "{} 秒", "{} s", "{} s", "{} s", "{} с", "{} s", "{} с", "{} s", "{} s", "{} s", "{} წმ",
};
constexpr Texts VIRTUAL_COPY{
    "Virtual copy \u201c{}\u201d of {}",   "\u201c{}\u201d是 {} 的虚拟副本",       "「{}」是 {} 的虛擬副本",
    "「{}」は {} の仮想コピー",            "Cópia virtual \u201c{}\u201d de {}",   "Copia virtual «{}» de {}",
    "Virtuelle Kopie „{}\u201c von {}",    "Виртуальная копия «{}» из {}",         "Copie virtuelle « {} » de {}",
    "Віртуальна копія «{}» з {}",          "Wirtualna kopia „{}\u201d z {}",       "Virtuální kopie „{}\u201c z {}",
    "Copia virtuale «{}» di {}",           "ვირტუალური ასლი „{}\u201c — {}",
};
constexpr Texts CULL_FOCUS{
    "Focus {}", "对焦 {}", "對焦 {}", "ピント {}", "Foco {}", "Enfoque {}", "Schärfe {}",
    "Резкость {}", "Netteté {}", "Різкість {}", "Ostrość {}", "Ostrost {}", "Nitidezza {}", "ფოკუსი {}",
};
constexpr Texts CULL_CLIPPED{
    " · {}% clipped",     " · {}% 溢出",        " · {}% 溢出",           " · {}% 白飛び",
    " · {}% estourado",   " · {}% recortado",   " · {} % beschnitten",   " · {}% пересвечено",
    " · {} % écrêté",     " · {}% пересвічено", " · {}% prześwietlone",  " · {} % oříznuto",
    " · {}% tagliato",    " · {}% გადაჭარბებული",
};
constexpr Texts CULL_BEST{
    " · best of its burst",      " · 连拍中最佳",            " · 連拍中最佳",          " · 連写のベスト",
    " · melhor da sequência",    " · la mejor de su ráfaga", " · beste ihrer Serie",   " · лучший в серии",
    " · meilleure de sa rafale", " · найкращий у серії",     " · najlepsze w serii",   " · nejlepší ze série",
    " · la migliore della raffica", " · სერიის საუკეთესო",
};
constexpr Texts CULL_IN_BURST{
    " · in a burst",        " · 属于连拍",   " · 屬於連拍",     " · 連写の一部",   " · numa sequência",
    " · en una ráfaga",     " · in einer Serie", " · в серии",  " · dans une rafale", " · у серії",
    " · w serii",           " · v sérii",    " · in una raffica", " · სერიაში",
};

// translated
constexpr std::array<std::string_view, 3> AVAILABILITY{
    "Original offline · editing the smart preview",
    "Original offline · no smart preview",
    "Smart preview available",
};

std::string_view in_language(const Texts& texts) { return texts[static_cast<std::size_t>(i18n::language())]; }

// Every `from` in `text` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A coordinate as the field and the link write it: six decimals, signed, never "-0.000000"
// for a zero.
double unsigned_zero(double v) { return v == 0 ? 0.0 : v; }

}  // namespace

std::string file_size(std::uint64_t bytes) {
    constexpr std::uint64_t KB = 1024, MB = 1024 * 1024;
    if (bytes >= MB) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / static_cast<double>(MB));
    if (bytes >= KB) return fmt::format("{} KB", bytes / KB);
    return fmt::format("{} B", bytes);
}

std::string size_line(std::uint32_t width, std::uint32_t height, std::uint64_t bytes) {
    return fmt::format("{} \u00d7 {}  \u00b7  {}", width, height, file_size(bytes));
}

std::string focal_length(float mm) { return replaced(fmt::format("{:.1f} mm", mm), ".0 mm", " mm"); }

std::string aperture(float f_number) { return replaced(fmt::format("f / {:.1f}", f_number), ".0", ""); }

std::string shutter(std::string_view stored) { return fmt::format(fmt::runtime(in_language(SHUTTER)), stored); }

std::string focus_words(const meta::focus::FocusPoint& focus) {
    std::string out;
    for (const auto& word : focus.words()) {
        if (!out.empty()) out += " \u00b7 ";
        out += i18n::tr(word);
    }
    return out.empty() ? std::string(i18n::tr("Focus point")) : out;
}

std::string gps_field(double lat, double lon) {
    return fmt::format("{:.6f}, {:.6f}", unsigned_zero(lat), unsigned_zero(lon));
}

std::string gps_place(double lat, double lon) {
    return fmt::format("{:.5f}° {}, {:.5f}° {}", std::abs(lat), std::signbit(lat) && lat != 0 ? "S" : "N", std::abs(lon),
                       std::signbit(lon) && lon != 0 ? "W" : "E");
}

std::string map_link(double lat, double lon) {
    const double a = unsigned_zero(lat), o = unsigned_zero(lon);
    return fmt::format("{}/?mlat={:.6f}&mlon={:.6f}#map=15/{:.6f}/{:.6f}", MAP_SITE, a, o, a, o);
}

std::string culling_line(const catalog::model::Analysis& analysis) {
    const auto sharpness = static_cast<double>(analysis.sharpness.get());
    const auto clipped = static_cast<double>(analysis.clipped.get());
    std::string out = fmt::format(fmt::runtime(in_language(CULL_FOCUS)), fmt::format("{:.0f}", sharpness));
    if (clipped > 0.02) out += fmt::format(fmt::runtime(in_language(CULL_CLIPPED)), fmt::format("{:.0f}", clipped * 100));
    if (analysis.group) out += in_language(analysis.best ? CULL_BEST : CULL_IN_BURST);
    return out;
}

std::optional<std::string_view> availability_line(bool offline, bool smart_preview) {
    if (offline) return smart_preview ? AVAILABILITY[0] : AVAILABILITY[1];
    if (smart_preview) return AVAILABILITY[2];
    return std::nullopt;
}

std::string virtual_copy_line(std::string_view copy_name, std::string_view original) {
    return fmt::format(fmt::runtime(in_language(VIRTUAL_COPY)), copy_name, original);
}

}  // namespace zorva::ui::panels::right::info_text
