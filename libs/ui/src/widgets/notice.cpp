/*
 * Builds the notice shown when a raw file can be edited only through its embedded JPEG preview.
 * One `reason` text feeds it all: its leading part names the variant in the explanation, and the
 * whole of it appears in the hover text. The language is read at each call, so the texts follow a
 * change of language. The notice reports a press on its reload button and leaves the reloading to
 * the caller.
 */
#include <array>
#include <utility>

#include "zorva/base/unicode.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::widgets {
namespace {

using i18n::Locale;

// The prefix ends in the opening bracket, so it has to be tested against the whole reason; the
// shortened variant name no longer contains that bracket.
constexpr std::string_view NIKON_HE = "Nikon High Efficiency NEF (";
// translated
constexpr std::array<std::string_view, 1> RELOAD{"Reload from Disk"};

// The two halves of a sentence that encloses the variant's name. They are views of string
// literals, so they stay valid after the function that returns them.
struct Around {
    std::string_view before, after;
};

// Composed per language around the variant's name, not looked up in the catalogs.
Around explanation_around(Locale l) {
    // There is no default case: English, and a value without a case, reach the English text after
    // the switch. The halves bring their own brackets, full-width ones in Chinese and Japanese, so
    // the caller adds nothing between them and the name.
    switch (l) {
        case Locale::English: break;
        case Locale::SimplifiedChinese:
            return {"Kelvara Zorva 暂时无法解码这种 RAW 变体（", "）。你正在编辑相机内嵌的 JPEG 预览，其中已包含相机的照片风格（如单色）和白平衡。"};
        case Locale::TraditionalChinese:
            return {"Kelvara Zorva 目前還無法解碼這種 RAW 變體（", "）。你正在編輯相機內嵌的 JPEG 預覽，其中已包含相機的相片風格（例如單色）與白平衡。"};
        case Locale::Japanese:
            return {"Kelvara ZorvaはこのRAWの形式（",
                    "）をまだデコードできません。カメラの埋め込みJPEGプレビューを編集しています。このプレビューには、カメラのピクチャースタイル（モノクロなど）とホワイトバランスがすでに反映されています"};
        case Locale::Portuguese:
            return {"O Kelvara Zorva ainda não consegue decodificar esta variante RAW (",
                    "). Você está editando a prévia JPEG incorporada da câmera, que já inclui o estilo de imagem da câmera (p. ex. Monocromático) e o balanço de branco."};
        case Locale::Spanish:
            return {"Kelvara Zorva aún no puede decodificar esta variante RAW (",
                    "). Se está editando la vista previa JPEG incrustada de la cámara, que ya incluye el estilo de imagen de la cámara (p. ej. Monocromo) y el balance de blancos."};
        case Locale::German:
            return {"Kelvara Zorva kann diese RAW-Variante noch nicht dekodieren (",
                    "). Du bearbeitest die eingebettete JPEG-Vorschau der Kamera. Sie enthält bereits deren Bildstil (z. B. Monochrom) und Weißabgleich."};
        case Locale::Russian:
            return {"Kelvara Zorva пока не умеет декодировать этот вариант RAW (",
                    "). Вы редактируете встроенный в файл JPEG-просмотр камеры, в котором уже применены стиль изображения камеры (например, «Монохром») и баланс белого."};
        case Locale::French:
            return {"Kelvara Zorva ne peut pas encore décoder cette variante RAW (",
                    "). Vous modifiez l’aperçu JPEG intégré de l’appareil photo, qui inclut déjà le style d’image (par ex. monochrome) et la balance des blancs de l’appareil."};
        case Locale::Ukrainian:
            return {"Kelvara Zorva ще не може декодувати цей варіант RAW (",
                    "). Ви редагуєте вбудований JPEG-перегляд камери, який уже містить її стиль зображення (наприклад, монохромний) і баланс білого."};
        case Locale::Polish:
            return {"Kelvara Zorva nie obsługuje jeszcze tego wariantu RAW (",
                    "). Edytujesz podgląd JPEG osadzony przez aparat, zawierający już styl obrazu aparatu (np. monochromatyczny) i balans bieli."};
        case Locale::Czech:
            return {"Kelvara Zorva tuto variantu RAW zatím neumí dekódovat (",
                    "). Upravujete vložený náhled JPEG fotoaparátu, který již obsahuje obrazový styl (např. monochromatický) a vyvážení bílé."};
        case Locale::Italian:
            return {"Kelvara Zorva non sa ancora decodificare questa variante raw (",
                    "). Stai modificando l'anteprima JPEG incorporata dalla fotocamera, che contiene già lo stile immagine della fotocamera (ad es. Monocromatico) e il bilanciamento del bianco."};
        case Locale::Georgian:
            return {"Kelvara Zorva ჯერ ვერ დეკოდირებს RAW-ის ამ ვარიანტს (",
                    "). თქვენ არედაქტირებთ კამერის ჩაშენებულ JPEG-ხედს, რომელიც უკვე შეიცავს კამერის გამოსახულების სტილს (მაგ., მონოქრომულს) და თეთრის ბალანსს."};
    }
    return {"Kelvara Zorva can't decode this raw variant yet (",
            "). You're editing the camera's embedded JPEG preview, which already includes the camera's picture style (e.g. "
            "Monochrome) and white balance."};
}

std::string_view decoder_prefix(Locale l) {
    // Languages with the same word share a case, and German uses the English one. The colon and
    // its spacing belong to the prefix, as they differ by language: a full-width colon without a
    // space in Chinese, a space before the colon in French.
    switch (l) {
        case Locale::English:
        case Locale::German: break;
        case Locale::SimplifiedChinese: return "解码器：";
        case Locale::TraditionalChinese: return "解碼器：";
        case Locale::Japanese: return "デコーダー：";
        case Locale::Portuguese:
        case Locale::Spanish: return "Decodificador: ";
        case Locale::Russian:
        case Locale::Ukrainian: return "Декодер: ";
        case Locale::French: return "Décodeur : ";
        case Locale::Polish: return "Dekoder: ";
        case Locale::Czech: return "Dekodér: ";
        case Locale::Italian: return "Decodificatore: ";
        case Locale::Georgian: return "დეკოდერი: ";
    }
    return "Decoder: ";
}

}  // namespace

std::string preview_only_variant(std::string_view reason) {
    // Without " (" find gives npos and substr keeps the whole reason. "Foo RAW (mode 3)" becomes
    // "Foo RAW", while "Foo(3)" stays as it is, since the bracket needs a space before it.
    return std::string(base::trim_white(reason.substr(0, reason.find(" ("))));
}

// Nikon's High Efficiency files get a catalog text of their own, looked up by its English wording,
// so a change to that literal must be made in the catalogs too. Other reasons get the composed
// sentence.
std::string preview_only_explanation(std::string_view reason) {
    if (reason.starts_with(NIKON_HE))
        return std::string(i18n::tr("Nikon High Efficiency NEF (HE / HE★) uses intoPIX TicoRAW compression. Kelvara Zorva does not currently have a license for this codec, so only the camera's embedded JPEG preview is available, not the raw sensor data. To edit raw data, shoot Lossless compressed NEF or convert existing HE files to DNG using a licensed converter."));
    const Around a = explanation_around(i18n::language());
    std::string out(a.before);
    // The name goes inside the sentence's brackets, which is why its own bracketed part was cut:
    // "Foo RAW (mode 3)" reads "(Foo RAW)" here.
    out += preview_only_variant(reason);
    out += a.after;
    return out;
}

// Keeps the reason whole, with the bracketed detail that the explanation leaves out.
std::string preview_only_decoder_text(std::string_view reason) {
    std::string out(decoder_prefix(i18n::language()));
    out += reason;
    return out;
}

// Returns true in the frame in which the reload button is clicked or activated. `key` goes into
// the button's name, the hover id and the registry name, so notices shown together need different
// keys.
bool preview_only_notice(kit::Ui& ui, std::string_view key, std::string_view reason) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    bool reload = false;
    // The contents run inside this call and set `reload` by reference; the rectangle it returns is
    // needed for the hover sensing and the registration below.
    const kit::Rect box = ui.frame(
        {.inner_margin = 0,
         .margin = kit::Margin{10, 10, 8, 9},
         .rounding = 6,
         .fill = t.panel_dark,
         .stroke = {1, theme::scaled(t.warning, 0.45f)}},
        [&](kit::Ui& inner) {
            // Claims the full width at no height, so that the frame does not shrink to a short
            // text.
            inner.allocate_space({inner.available_width(), 0});
            inner.horizontal([&](kit::Ui& row) {
                const kit::Rect icon = row.allocate_space({16, 16});
                icons::paint_with(row.painter(), icon, icons::Icon::Info, t.warning);
                const kit::Galley title =
                    kit::Galley::layout(i18n::tr("Preview only"), {.size = 12.5f, .family = theme::SEMIBOLD_FAMILY});
                const kit::Rect at = row.allocate_space(title.size());
                row.painter().galley(at.min, title, t.text);
            });
            inner.add_space(2);
            // The width is read from the inner Ui, so the text wraps to the room within the frame.
            // Layout comes before allocation because the wrapped height is known only afterwards.
            const kit::Galley text = kit::Galley::layout(
                preview_only_explanation(reason), {.size = 11.5f, .family = theme::PROPORTIONAL, .wrap_width = inner.available_width()});
            const kit::Rect at = inner.allocate_space(text.size());
            inner.painter().galley(at.min, text, t.text_dim);
            inner.add_space(6);
            const kit::Response r = text_button(inner, std::string("reloadPreviewOnly:") + std::string(key), RELOAD[0], false);
            reload = r.clicked() || r.activated();
        });
    // Senses hovering over the whole notice and asks for no clicks, which stay with the reload
    // button inside it.
    const kit::Response hover = ui.interact(box, ui.id().with("previewOnly").with(key), kit::Sense::hover());
    const std::string label(i18n::tr("Preview only: editing the camera's embedded JPEG"));
    // The widget list gets one short sentence in place of the long explanation.
    ctx.register_widget({hover.id, kit::Role::Label, label, std::nullopt, false, true, std::nullopt, box});
    std::string name = "notice:previewOnly:";
    name += key;
    register_widget(ctx, name, box);
    // The decoder text is put together only while the pointer is over the notice.
    if (hover.hovered()) ui.on_hover_text(hover, preview_only_decoder_text(reason));
    return reload;
}

}  // namespace zorva::ui::widgets
