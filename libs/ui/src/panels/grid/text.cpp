// The grid's texts and small placements: crumbs, counts, badges, the information line.
// Texts holding a count are composed here; English stands for languages without a form
// of their own.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "panels/text.h"
#include "zorva/catalog/catalog.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/panels/bars/chips.h"
#include "zorva/ui/panels/grid/grid.h"

namespace zorva::ui::panels::grid {
namespace {

// In the order of i18n::Locale.
constexpr std::array<std::string_view, i18n::Locale::COUNT> SKIPPED_LOCAL = {
    "{n} Local photo{s} skipped: albums hold library photos (Add to My Photos first)",  // en
    "已跳过 {n} 张本地照片：相册只能收录图库中的照片（请先添加到我的照片）",  // zh-Hans
    "已略過 {n} 張本機照片：相簿只能收錄照片庫中的照片（請先加入我的照片）",  // zh-Hant
    "ローカル写真{n}枚をスキップしました：アルバムに入れられるのはライブラリの写真です（先にマイフォトに追加してください）",  // ja
    "Fotos locais ignoradas: {n} — álbuns contêm fotos da biblioteca (adicione-as às Minhas fotos primeiro)",  // pt-BR
    "Fotos locales omitidas: {n} — los álbumes contienen fotos de la biblioteca (añádelas primero a Mis fotos)",  // es
    "Übersprungen: {n} lokale Fotos – Alben enthalten Bibliotheksfotos (zuerst zu „Meine Fotos“ hinzufügen)",  // de
    "Пропущено локальных фото: {n} — в альбомах только фото из библиотеки (сначала добавьте их в «Мои фото»)",  // ru
    "Photos locales ignorées : {n} — les albums contiennent des photos de la bibliothèque (ajoutez-les d’abord à Mes photos)",  // fr
    "Пропущено локальних фото: {n} — в альбомах лише фото з бібліотеки (спершу додайте їх до моїх фото)",  // uk
    "Pominięte zdjęcia lokalne: {n} — albumy zawierają tylko zdjęcia z biblioteki (najpierw dodaj je do Moich zdjęć)",  // pl
    "Přeskočené místní fotografie: {n}; alba obsahují fotografie z knihovny (nejprve přidat do mých fotografií)",  // cs
    "Foto locali saltate: {n}; gli album contengono foto della libreria (prima aggiungile a Le mie foto)",  // it
    "გამოტოვებულია ლოკალური ფოტო: {n} — ალბომებში მხოლოდ ბიბლიოთეკის ფოტოებია (ჯერ დაამატეთ ჩემს ფოტოებში)",  // ka
};

}  // namespace

// Splits a path at either kind of slash. Each crumb holds its own name and the path from the start
// up to its end, so "/photos/2024" gives "photos" with "/photos" and "2024" with "/photos/2024".
// Runs of slashes count as one, and a path that is empty or only slashes gives no crumbs.
std::vector<Crumb> crumbs(std::string_view path) {
    std::vector<Crumb> out;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && (path[i] == '/' || path[i] == '\\')) ++i;
        // A trailing slash ends here, so it adds no crumb with an empty name.
        if (i >= path.size()) break;
        std::size_t end = i;
        while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
        Crumb c{std::string(path.substr(i, end - i)), std::string(path.substr(0, end))};
        // A drive at the very start keeps a slash on its path: "C:\photos" gives "C:" with the
        // path "C:\", because "C:" alone does not name the drive's root on Windows. The slash is a
        // backslash if the path has one anywhere.
        if (out.empty() && i == 0 && c.name.ends_with(':'))
            c.path += path.find('\\') != std::string_view::npos ? '\\' : '/';
        out.push_back(std::move(c));
        i = end;
    }
    return out;
}

// One crumb for each full 80 points, from 1 to 4, and no more than there are: 250 points show 3,
// 50 points still show 1, and 1000 points show 4.
std::size_t crumbs_shown(std::size_t n, float width) {
    const double k = std::clamp(std::floor(static_cast<double>(width) / 80), 1.0, 4.0);
    return std::min(n, static_cast<std::size_t>(k));
}

std::string count_text(std::size_t visible, std::optional<std::size_t> total, bool filtered, std::size_t selected) {
    std::string text = chips::count_text(visible, total, filtered);
    // A single selected photo is not worth a count, so the prefix starts at two.
    if (selected >= 2) text = fmt::format("{} selected · {}", selected, text);
    return text;
}

std::string group_count(std::uint64_t n) { return fmt::format("· {} photo{}", n, plural_s(n)); }

// `position` counts from zero: the second of five reads "2/5" in an open stack, and a collapsed
// one reads just "5".
std::string stack_text(std::size_t position, std::size_t count, bool collapsed) {
    return collapsed ? fmt::format("{}", count) : fmt::format("{}/{}", position + 1, count);
}

// Any `grid_info` other than "date" and "exposure" falls through to the file name without its
// extension.
std::string info_line(const catalog::model::Photo& photo, std::string_view grid_info) {
    if (grid_info == "date") {
        if (!photo.captured) return std::string(i18n::tr("No date"));
        return i18n::display_time(*photo.captured);
    }
    if (grid_info == "exposure") {
        const auto& m = photo.meta;
        std::vector<std::string> parts;
        if (!m.shutter.empty()) {
            // A shutter text that is a fraction or already ends in "s" is kept as it is; a bare
            // "2" becomes "2 s".
            const bool plain = m.shutter.find('/') != std::string::npos || m.shutter.ends_with('s');
            parts.push_back(plain ? m.shutter.str() : m.shutter + " s");
        }
        if (m.aperture) {
            std::string f = fmt::format("{:.1f}", *m.aperture);
            // Whole stops lose their decimal, so 8.0 reads "f/8" while 2.8 stays "f/2.8".
            if (f.ends_with(".0")) f.resize(f.size() - 2);
            parts.push_back("f/" + f);
        }
        if (m.iso) parts.push_back(fmt::format("ISO {}", *m.iso));
        if (m.focal_mm) parts.push_back(fmt::format("{} mm", *m.focal_mm));
        // With no exposure data at all, a dash keeps the line from being blank.
        if (parts.empty()) return "—";
        std::string out;
        for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
        return out;
    }
    // The last dot counts: "a.b.jpg" becomes "a.b", and a name without a dot is given whole.
    const auto dot = photo.file_name.rfind('.');
    return dot == std::string::npos ? photo.file_name : photo.file_name.substr(0, dot);
}

// Puts into words what the cell shows by marks. Parts that are not set are left out, so an
// unrated, unflagged and unlabelled photo gives its file name alone.
std::string cell_label(const catalog::Catalog& catalog, const catalog::model::Photo& photo) {
    std::string text = photo.file_name;
    if (photo.rating > 0) text += fmt::format(", {} star{}", photo.rating, plural_s(photo.rating));
    if (photo.flag == catalog::model::Flag::Pick) text += ", picked";
    if (photo.flag == catalog::model::Flag::Reject) text += ", rejected";
    if (photo.label) text += fmt::format(", {} label", i18n::color_label(catalog, *photo.label));
    return text;
}

std::string albums_hint() { return std::string(i18n::tr("Albums hold library photos: Add to My Photos first")); }

std::string skipped_text(std::uint64_t n) { return skipped_text_in(i18n::language(), n); }

// The language is the index into SKIPPED_LOCAL, so the table must keep the order of the enum. The
// template is chosen at run time, hence fmt::runtime: a mistake in a placeholder shows up only
// when that language is used. Most languages ignore "s", which fmt allows for a named argument.
std::string skipped_text_in(i18n::Locale language, std::uint64_t n) {
    return fmt::format(fmt::runtime(SKIPPED_LOCAL[static_cast<std::size_t>(language)]), fmt::arg("n", n),
                       fmt::arg("s", plural_s(n)));
}

// The pinned header sits at the band's top until the next header comes within its 40 points, then
// is pushed up by it: with the band at 500 and the next header at 520 it goes to 480.
double sticky_top(double band_top, std::optional<double> next_header_top) {
    return next_header_top ? std::min(band_top, *next_header_top - 40) : band_top;
}

// Finds the last header that starts above the band's top, by binary search, so the headers must be
// in order of y0.
std::optional<std::size_t> sticky_header(const GridLayout& layout, double band_top) {
    const auto& h = layout.headers;
    const auto after = std::partition_point(h.begin(), h.end(), [&](const CellRect& r) { return r.y0 <= band_top; });
    if (after == h.begin()) return std::nullopt;
    const auto last = std::prev(after);
    // A header exactly at the top is already in its place, so none is pinned; without this test it
    // would be drawn twice there.
    if (!(last->y0 < band_top)) return std::nullopt;
    return static_cast<std::size_t>(last - h.begin());
}

}  // namespace zorva::ui::panels::grid
