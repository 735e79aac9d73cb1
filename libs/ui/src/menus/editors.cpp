// Handing photos to another editor: rendered copies stacked on their originals (Ostrel or the
// other editor), or the original files themselves.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/files/open_path.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/services.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;

// At most this many originals go to an editor at once.
constexpr std::size_t ORIGINALS_LIMIT = 50;

// Each pattern holds one placeholder: the error text in failed, a file name in one_copy and
// one_original, a number in copies and originals.
struct EditorWords {
    std::string_view failed, one_copy, copies, one_original, originals;
};

// By locale code order.
constexpr std::array<EditorWords, i18n::Locale::COUNT> EDITOR_WORDS = {{
    {"Couldn't open the editor: {}", "{} opened for editing; it is stacked with the original",
     "{} photos opened for editing; each is stacked with its original", "{} opened in the other editor",
     "{} originals opened in the other editor"},
    {"无法打开编辑器：{}", "{} 已打开以供编辑；它与原片堆叠在一起",
     "已打开 {} 张照片以供编辑；每张都与其原片堆叠在一起", "{} 已在其他编辑器中打开", "已在其他编辑器中打开 {} 个原片"},
    {"無法開啟編輯器：{}", "{} 已開啟以供編輯；它與原始照片堆疊在一起",
     "已開啟 {} 張照片以供編輯；每張都與其原始照片堆疊在一起", "{} 已在其他編輯器中開啟",
     "已在其他編輯器中開啟 {} 個原始檔"},
    {"エディタを開けませんでした: {}", "{} を編集用に開きました。元の写真とスタックされています",
     "{}枚の写真を編集用に開きました。それぞれ元の写真とスタックされています", "{} を他のエディタで開きました",
     "{}個の元ファイルを他のエディタで開きました"},
    {"Não foi possível abrir o editor: {}", "{} aberto para edição; está empilhado com o original",
     "{} fotos abertas para edição; cada uma está empilhada com seu original", "{} aberto no outro editor",
     "{} originais abertos no outro editor"},
    {"No se pudo abrir el editor: {}", "{} abierto para editar; está apilado con el original",
     "{} fotos abiertas para editar; cada una está apilada con su original", "{} abierto en el otro editor",
     "{} originales abiertos en el otro editor"},
    {"Der Editor konnte nicht geöffnet werden: {}", "{} zum Bearbeiten geöffnet; es ist mit dem Original gestapelt",
     "{} Fotos zum Bearbeiten geöffnet; jedes ist mit seinem Original gestapelt", "{} im anderen Editor geöffnet",
     "{} Originale im anderen Editor geöffnet"},
    {"Не удалось открыть редактор: {}", "{} открыт для редактирования; он сгруппирован с оригиналом",
     "Открыто для редактирования фото: {}; каждое сгруппировано со своим оригиналом", "{} открыт в другом редакторе",
     "Открыто оригиналов в другом редакторе: {}"},
    {"Impossible d’ouvrir l’éditeur : {}", "{} ouvert pour modification ; il est empilé avec l’original",
     "{} photos ouvertes pour modification ; chacune est empilée avec son original", "{} ouvert dans l’autre éditeur",
     "{} originaux ouverts dans l’autre éditeur"},
    {"Не вдалося відкрити редактор: {}", "{} відкрито для редагування; його згруповано з оригіналом",
     "Відкрито для редагування фото: {}; кожне згруповано зі своїм оригіналом", "{} відкрито в іншому редакторі",
     "Відкрито оригіналів в іншому редакторі: {}"},
    {"Nie można otworzyć edytora: {}", "Otwarto {} do edycji; jest w stosie z oryginałem",
     "Otwarto zdjęcia do edycji: {}; każde jest w stosie ze swoim oryginałem", "Otwarto {} w innym edytorze",
     "Otwarto oryginały w innym edytorze: {}"},
    {"Editor se nepodařilo otevřít: {}", "{} otevřen k úpravám; je ve stohu s originálem",
     "Fotografie otevřené k úpravám: {}; každá je ve stohu se svým originálem", "{} otevřen v jiném editoru",
     "Originály otevřené v jiném editoru: {}"},
    {"Impossibile aprire l’editor: {}", "{} aperto per la modifica; è raggruppato con l’originale",
     "{} foto aperte per la modifica; ognuna è raggruppata con il suo originale", "{} aperto nell’altro editor",
     "{} originali aperti nell’altro editor"},
    {"რედაქტორის გახსნა ვერ მოხერხდა: {}", "{} გაიხსნა რედაქტირებისთვის; ის ორიგინალთან ერთად დასტაშია",
     "რედაქტირებისთვის გაიხსნა ფოტო: {}; თითოეული თავის ორიგინალთან ერთად დასტაშია", "{} გაიხსნა სხვა რედაქტორში",
     "სხვა რედაქტორში გაიხსნა ორიგინალი: {}"},
}};

// Read anew on each call, so a language switch shows in the next toast.
const EditorWords& editor_words() { return EDITOR_WORDS[static_cast<std::size_t>(i18n::language())]; }

template <typename T>
std::string say(std::string_view pattern, const T& value) {
    // fmt::runtime is needed because the pattern is chosen while running. It also means that fmt
    // checks the placeholders only when the text is made, and throws on a malformed pattern.
    return fmt::format(fmt::runtime(pattern), value);
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Every error of these commands is shown too.
std::expected<json, std::string> fail(const ViewScope& scope, std::string text) {
    // The toast gets a copy, so this has to come before the text is moved into the error.
    toast(scope, text);
    return std::unexpected(std::move(text));
}

// Gives the reason an editor is refused, or nothing when it may be used. Without a check_editor
// service no editor is refused at this step.
std::optional<std::string> checked(const ViewScope& scope, std::string_view editor) {
    if (!scope.services.check_editor) return std::nullopt;
    auto ok = scope.services.check_editor(editor);
    if (ok) return std::nullopt;
    return std::move(ok.error());
}

// One rendered file as the engine's answer describes it. A copy without an id can still be opened,
// but isn't noted for reloading.
struct Copy {
    std::string path;
    std::optional<std::uint64_t> id;
};

Copy copy_of(const json& value) {
    // A missing path, or one that isn't a text, becomes an empty string rather than an exception
    // from get().
    const json& path = member(value, "path");
    return {path.is_string() ? path.get<std::string>() : std::string(), engine::cmd::whole_number(member(value, "id"))};
}

std::vector<Copy> copies_of(const json& answer) {
    const json& listed = member(answer, "copies");
    // An answer without a "copies" array is read as a copy itself: {"path": "/a.tif", "id": 7}
    // gives one Copy with id 7.
    if (!listed.is_array()) return {copy_of(answer)};
    std::vector<Copy> copies;
    for (const auto& copy : listed) copies.push_back(copy_of(copy));
    return copies;
}

}  // namespace

// Has the engine render copies of the photos, then opens each in the editor. Once the copies are
// made the command counts as done: trouble in opening them is told by the toast alone, and the
// engine's answer is returned either way. Errors before that point end it through fail().
std::expected<json, std::string> edit_in(const ViewScope& scope, const json& params, bool ostrel) {
    const auto& settings = scope.state.settings;
    std::string editor;
    if (ostrel) {
        // A setting of blanks only is trimmed to nothing and so falls back to the plain name, as
        // an unset one does.
        editor = std::string(base::trim_white(settings.ostrel_path));
        if (editor.empty()) editor = "Ostrel";
    } else {
        editor = settings.external_editor;
    }
    // An "app" given as text wins over both settings. Any other kind of value is ignored.
    if (const json& given = member(params, "app"); given.is_string()) editor = given.get<std::string>();
    // Asked before anything is rendered, so a refused editor leaves no new copies in the library.
    if (auto refused = checked(scope, editor)) return fail(scope, std::move(*refused));

    // The saved file settings come first and the caller's parameters are laid over them, so a key
    // present in both takes the caller's value. "app" is left out because it picked the editor
    // above and says nothing about the file.
    json sent = (ostrel ? settings.ostrel_file : settings.external_file).params();
    if (params.is_object())
        for (const auto& [key, value] : params.items())
            if (key != "app") sent[key] = value;
    auto made = scope.session.execute("photo.editExternal", std::move(sent));
    if (!made) return fail(scope, made.error().message());

    // The copies own their strings, so they stay valid when the answer is moved out at the end.
    const auto copies = copies_of(*made);
    // Holds the latest failure only. With three copies of which the first and third fail, the
    // toast gives the third one's reason.
    std::optional<std::string> failure;
    for (const auto& copy : copies) {
        // The copies stay in the library whatever happens below; reloading them on focus
        // shows what the editor saved.
        if (copy.id) scope.state.runtime.library.external_edits.push_back(*copy.id);
        auto path = engine::open_path::openable(copy.path, "");
        if (!path) {
            failure = std::move(path.error().message);
            continue;
        }
        // Tested inside the loop, after the id is recorded, so that copies are noted for reloading
        // even where no application can be opened.
        if (!scope.services.open_with) {
            failure = "opening another application isn't available here";
            continue;
        }
        // A failure doesn't stop the loop: the copies after it still get their turn.
        if (auto opened = scope.services.open_with(*path, editor); !opened) failure = std::move(opened.error());
    }
    // One failure is enough to replace the success message, even when other copies did open.
    if (failure) {
        toast(scope, say(editor_words().failed, *failure));
    } else if (copies.size() == 1) {
        toast(scope, say(editor_words().one_copy, file_name(copies.front().path)));
    } else {
        toast(scope, say(editor_words().copies, copies.size()));
    }
    return std::move(*made);
}

// Opens the photos' own files, with no rendering. The photos are first sorted into those with a
// file to open and those skipped with a reason. Only then is the editor checked and started, and
// the answer lists both groups.
std::expected<json, std::string> open_original_in(const ViewScope& scope, const json& params) {
    auto targets = scope.session.targets(params);
    if (!targets) {
        // Only the engine's runner names the command of a parameter error; this one runs here.
        auto& error = targets.error();
        if (auto* bad = error.get_if<engine::EngineError::BadParams>(); bad && bad->id.empty())
            bad->id = "photo.openOriginalInExternal";
        return fail(scope, error.message());
    }
    // Each photo once, as the list is read.
    const std::vector<catalog::model::PhotoId>& photos = *targets;
    if (photos.empty()) return fail(scope, "no photo selected");
    // The limit counts the photos chosen, before the skipped ones are sorted out: 51 photos are
    // refused even if 10 of them have no file.
    if (photos.size() > ORIGINALS_LIMIT)
        return fail(scope, fmt::format("{} photos selected: open at most {} originals at a time", photos.size(),
                                       ORIGINALS_LIMIT));

    // Keeps the id beside the path that openable() gave back, so the answer can name both once the
    // file is opened.
    struct Ready {
        std::uint64_t id;
        std::string path;
    };
    std::vector<Ready> ready;
    json skipped = json::array();
    for (const auto id : photos) {
        // Records a reason for the current photo. It refers to the loop's id, so it can't be kept
        // beyond this pass.
        const auto skip = [&](std::string reason) {
            skipped.push_back(json{{"id", id.value}, {"reason", std::move(reason)}});
        };
        const auto photo = scope.session.library.catalog.photo(id);
        if (!photo) {
            skip("no such photo");
            continue;
        }
        const auto* file = photo->source.as_file();
        if (!file) {
            skip("a demo photo has no original file");
            continue;
        }
        auto path = engine::open_path::openable(file->path, "");
        if (!path) {
            skip(std::move(path.error().message));
            continue;
        }
        ready.push_back({id.value, std::move(*path)});
    }
    // There is at least one photo here and each is either ready or skipped, so an empty list means
    // that all were skipped. One photo gets its own reason; several get a general sentence with
    // the first reason in brackets.
    if (ready.empty()) {
        const std::string first = skipped.empty() ? "no original file" : skipped[0]["reason"].get<std::string>();
        if (skipped.size() == 1) return fail(scope, fmt::format("nothing to open: {}", first));
        return fail(scope, fmt::format("nothing to open: none of these photos has its original file ({})", first));
    }

    const json& given = member(params, "app");
    // The fallback is the external editor's setting alone; ostrel_path plays no part for
    // originals.
    const std::string editor = given.is_string() ? given.get<std::string>() : scope.state.settings.external_editor;
    if (auto refused = checked(scope, editor)) return fail(scope, std::move(*refused));

    json opened = json::array();
    // Stays null while nothing fails, and goes into the answer in that form. The is_string() tests
    // below rely on this.
    json failed = nullptr;
    // One call with all paths is preferred, and it succeeds or fails as a whole. The service for
    // single files is used only when that one isn't set, and there some files may open while
    // others fail.
    if (scope.services.open_all_with) {
        std::vector<std::string> paths;
        for (const auto& one : ready) paths.push_back(one.path);
        if (auto done = scope.services.open_all_with(paths, editor); !done)
            return fail(scope, fmt::format("Couldn't open the editor: {}", done.error()));
        for (const auto& one : ready) opened.push_back(json{{"id", one.id}, {"path", one.path}});
    } else if (scope.services.open_with) {
        for (const auto& one : ready) {
            if (auto done = scope.services.open_with(one.path, editor); done) {
                opened.push_back(json{{"id", one.id}, {"path", one.path}});
            } else {
                // A later error replaces an earlier one; the loop goes on to the next file.
                failed = done.error();
            }
        }
        // An error is returned only when no file opened. If one of three fails, the command
        // succeeds with two entries in "opened" and the reason in "failed".
        if (opened.empty() && failed.is_string())
            return fail(scope, fmt::format("Couldn't open the editor: {}", failed.get<std::string>()));
    } else {
        return fail(scope, "opening another application isn't available here");
    }

    if (failed.is_string()) {
        toast(scope, say(editor_words().failed, failed.get<std::string>()));
    } else if (opened.size() == 1) {
        // The name comes from opened, not ready, which may also hold files that failed.
        toast(scope, say(editor_words().one_original, file_name(opened[0]["path"].get<std::string>())));
    } else {
        toast(scope, say(editor_words().originals, opened.size()));
    }
    // opened and skipped are moved into the answer here, so the toast has to read them first.
    return json{{"opened", std::move(opened)}, {"skipped", std::move(skipped)}, {"app", editor}, {"failed", failed}};
}

// The flag is the only difference between the two editing commands: true takes the Ostrel path and
// file settings, false those of the external editor.
Outcome arm::photo_edit_in_ostrel(const ViewScope& scope, std::string_view, const json& params) {
    return edit_in(scope, params, true);
}
Outcome arm::photo_edit_in_external(const ViewScope& scope, std::string_view, const json& params) {
    return edit_in(scope, params, false);
}
Outcome arm::photo_open_original_in_external(const ViewScope& scope, std::string_view, const json& params) {
    return open_original_in(scope, params);
}

}  // namespace zorva::ui::menus
