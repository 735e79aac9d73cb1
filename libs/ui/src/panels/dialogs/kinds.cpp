// The host's table of dialog kinds: widths, window ids, buttons and what their errors do.

#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/kinds.h"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/overloaded.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/dialogs/person_rename.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/merge_runs.h"

namespace zorva::ui::panels::dialogs {

namespace {

namespace kinds = state::dialogs;
using nlohmann::json;

// A model entry that has no download and no file to install.
bool unsupported(const json& entry) {
    // An entry that is not an object takes end() here and so counts as supported, as does one
    // without a "kind". A "kind" that is not a string merely compares unequal.
    const auto it = entry.is_object() ? entry.find("kind") : entry.end();
    return it != entry.end() && *it == "unsupported";
}

bool offers_download(const json& entry) {
    const auto it = entry.is_object() ? entry.find("download") : entry.end();
    // The value must be a string: an entry with "download": null offers no download, and its
    // button then reads Install.
    return it != entry.end() && it->is_string();
}

// Labels come translated; the button's own translation then finds no entry and keeps them.
// (A class of its own: files built with this one bring i18n::tr in under the same name.)
struct Label {
    static std::string tr(std::string_view english) { return std::string(i18n::tr(english)); }
};

// ButtonRow is filled by position: a flag that is false when there is only the closing button, the
// closing label, the confirming label, then the two flags that ok_row calls primary and enabled.
// Swapping two of the flags would still compile.
ButtonRow close_row() { return ButtonRow{false, std::string(i18n::tr("Close")), "", false, true}; }

// The default labels are evaluated at each call, so they follow the language set at that moment.
// The rows labelled just Delete or Remove pass primary as false, and enabled is false while a
// dialog's input cannot be accepted yet.
ButtonRow ok_row(std::string label = std::string(i18n::tr("OK")), bool primary = true, bool enabled = true) {
    return ButtonRow{true, std::string(i18n::tr("Cancel")), std::move(label), primary, enabled};
}

// By language, in locale order: the Import button with the verb, the count and "s".
constexpr std::array<std::string_view, i18n::Locale::COUNT> IMPORT_LABEL{
    "{verb} {n} Photo{s}",   // en
    "{verb} {n} 张照片",     // zh-Hans
    "{verb} {n} 張照片",     // zh-Hant
    "{n} 枚の写真を{verb}",  // ja
    "{verb} {n} foto{s}",    // pt-BR
    "{verb} {n} foto{s}",    // es
    "{n} Foto{s} {verb}",    // de
    "{verb}: {n} фото",      // ru
    "{verb} {n} photo{s}",   // fr
    "{verb}: {n} фото",      // uk
    "{verb}: {n} zdjęć",     // pl
    "{verb}: {n} fotografií",  // cs
    "{verb} {n} foto",       // it
    "{verb}: {n} ფოტო",      // ka
};

}  // namespace

// One photo in English gives "Import 1 Photo", while 0 and 2 both take the "s". German puts the
// verb last, which is why the verb is a field of the template and not a prefix added to it.
std::string import_label(i18n::Locale language, bool move, std::size_t n) {
    // The verb is looked up in the language passed in, not the current one, so that it matches the
    // template chosen below.
    const std::string_view verb = move ? i18n::tr_in(language, "Move") : i18n::tr_in(language, "Import");
    // The locale's number is the index, so the table must keep the order of the enumeration. The
    // array's size comes from COUNT: a locale added without a line here would get an empty
    // template and so an empty label.
    return fmt::format(fmt::runtime(IMPORT_LABEL[static_cast<std::size_t>(language)]), fmt::arg("verb", verb),
                       fmt::arg("n", n), fmt::arg("s", n == 1 ? "" : "s"));
}

// Gathers what the title and the buttons of the SAM dialog depend on. Both shown_title and
// button_row build it anew when called, so nothing here is kept between calls.
SamState sam_state(const engine::Session& session) {
    SamState s;
    const auto& segmenter = session.segmenter;
    s.installed = segmenter.installed();
    // The status is asked for once and its fields are copied from that one answer, so running,
    // error and progress describe the same moment.
    const auto download = segmenter.download_status();
    s.downloading = download.running;
    s.download_error = download.error;
    s.done = download.done;
    s.total = download.total;
    s.status = download.file;
    s.folder = segmenter.model_dir;
    // The mirror list is only read when it can matter: it may come from a file.
    s.by_hand = !s.installed && !s.downloading && segmenter.mirrors().empty();
    return s;
}

// The title changes only when the model has to be installed by hand, the same case in which
// button_row leaves just Close. The text is returned in English, without a translation here.
std::string shown_title(const ViewScope& scope, const state::Dialog& dialog) {
    if (dialog.as<kinds::SamModel>() && sam_state(scope.session).by_hand) return "Install the SAM 3 Model";
    return std::string(dialog.title());
}

// Print, Import and Settings have ids of their own; all other kinds share the last one.
std::string_view window_id(const state::Dialog& dialog) {
    if (dialog.as<kinds::Print>()) return "zorva-print-dialog";
    if (dialog.as<kinds::Import>()) return "zorva-import-dialog";
    if (dialog.as<kinds::Settings>()) return "zorva-settings-dialog";
    return "zorva-dialog";
}

// A kind that is not listed gets 380, so a new dialog with wide content needs a line here.
float default_width(const state::Dialog& dialog) {
    if (dialog.as<kinds::Print>()) return 1100;
    if (dialog.as<kinds::Import>()) return 960;
    // The preview, its gap and the options column.
    if (dialog.as<kinds::Merge>()) return 780;
    // The widths from here on are plain choices per kind, and the order of the tests does not
    // matter because a dialog holds one kind at a time.
    if (dialog.as<kinds::SmartAlbum>()) return 680;
    if (dialog.as<kinds::AllMetadata>()) return 620;
    if (dialog.as<kinds::ManageEffectPresets>()) return 560;
    if (dialog.as<kinds::FaceModel>()) return 460;
    if (dialog.as<kinds::LightroomCatalog>() || dialog.as<kinds::SyncFolder>()) return 440;
    return 380;
}

// Sorts the kinds into three answers to a failed action. A new kind falls through to Close without
// any word from the compiler, so one whose input should survive an error has to be added to the
// Toast list.
OnError on_error(const state::Dialog& dialog) {
    using namespace kinds;
    const auto& v = dialog.value;
    // The SAM dialog stays apart because its button row reads an error held in the dialog and then
    // offers Try Again.
    if (std::holds_alternative<SamModel>(v)) return OnError::Store;
    if (std::holds_alternative<Print>(v) || std::holds_alternative<ContactSheet>(v) ||
        std::holds_alternative<SlideshowExport>(v) || std::holds_alternative<NewAlbum>(v) ||
        std::holds_alternative<Import>(v) || std::holds_alternative<KeywordTag>(v) ||
        std::holds_alternative<KeywordSet>(v) || std::holds_alternative<CreateSmartAlbum>(v) ||
        std::holds_alternative<SmartAlbum>(v) || std::holds_alternative<Export>(v) ||
        std::holds_alternative<NewEffectPreset>(v) || std::holds_alternative<SyncFolder>(v) ||
        std::holds_alternative<Merge>(v))
        return OnError::Toast;
    return OnError::Close;
}

// Works out the row from the dialog's present values, so a ticked box or a changed name shows in
// the label and the enabled flag at the next call. It changes nothing in the dialog itself.
ButtonRow button_row(const DialogScope& scope, const state::Dialog& dialog) {
    using namespace kinds;
    // Shared by the two model dialogs. An unsupported entry wins over everything else and leaves
    // only Close, so the label passed in is then dropped; otherwise the button waits for the
    // accepted terms.
    const auto model_row = [](const json& entry, bool accepted, std::string label) {
        if (unsupported(entry)) return close_row();
        return ok_row(std::move(label), true, accepted);
    };
    // A lambda naming a kind is preferred to the generic one at the end. That last one gives any
    // kind without a lambda a plain Cancel and OK, so a forgotten kind still compiles.
    return std::visit(
        base::Overloaded{
            [](const LightroomImport& d) {
                // Show in Library is offered only when something was kept.
                return d.kept ? ButtonRow{true, Label::tr("Close"), Label::tr("Show in Library")} : close_row();
            },
            [](const Print&) { return ok_row(Label::tr("Print to PDF…")); },
            [](const ContactSheet&) { return ok_row(Label::tr("Choose PDF…")); },
            [](const SlideshowExport&) { return ok_row(Label::tr("Export…")); },
            [](const Import& d) {
                // The state pointer is dereferenced without a test, so an Import dialog must hold
                // one.
                const auto& state = *d.state;
                // The label says Move only when both flags are set: move_files alone still reads
                // Import.
                return ok_row(import_label(i18n::language(), state.transfer && state.move_files,
                                           state.selected_count()));
            },
            [&](const RenamePerson& d) {
                const PersonPlan plan = person_plan(scope, d.person, d.name);
                // A message from the plan blocks the button outright. Without one, a plain rename
                // is enabled at once, while a rename that would merge two people shows Merge and
                // stays disabled until combine is set.
                const bool enabled = !plan.message && (!plan.merge || d.combine);
                return ok_row(plan.merge ? Label::tr("Merge") : Label::tr("OK"), true, enabled);
            },
            [](const KeywordTag& d) { return ok_row(d.editing ? Label::tr("Save") : Label::tr("Create")); },
            [](const KeywordSet&) { return ok_row(Label::tr("Save")); },
            [](const MergeKeyword&) { return ok_row(Label::tr("Merge Keywords")); },
            [](const DeleteKeyword&) { return ok_row(Label::tr("Delete"), false); },
            [](const WhatsNew&) { return close_row(); },
            [&](const DenoiseModel& d) {
                return model_row(d.model.get(), d.terms_accepted,
                                 offers_download(d.model.get()) ? Label::tr("Accept & Download") : Label::tr("Install"));
            },
            [&](const FaceModel& d) {
                // Only the wording differs from the denoise model: Download here also stays
                // disabled until the terms are accepted.
                return model_row(d.model.get(), d.terms_accepted,
                                 offers_download(d.model.get()) ? Label::tr("Download") : Label::tr("Install"));
            },
            [](const SystemInfo&) { return close_row(); },
            [](const AllMetadata&) { return close_row(); },
            [&](const SmartAlbum& d) {
                // An empty answer from the check means the rules can be used. The album's own id
                // goes along when the dialog has one, and nullopt stands for an album that does
                // not have an id yet.
                const bool sound = d.rules.check_for(catalog::query::CatalogReader(scope.session.library.catalog),
                                                     d.album ? std::optional(catalog::model::AlbumId{*d.album})
                                                             : std::nullopt)
                                       .empty();
                return ok_row(Label::tr("OK"), true, sound);
            },
            [&](const Merge& d) {
                // The refusal is an optional reason: its presence disables Merge, and its text is
                // passed on in why_disabled.
                const auto refused = merge::refusal(scope, d.state);
                ButtonRow row = ok_row(Label::tr("Merge"), true, !refused);
                row.why_disabled = refused.value_or("");
                return row;
            },
            [](const Settings&) { return close_row(); },
            [&](const SamModel& d) {
                const SamState s = sam_state(scope.session);
                // Tested before by_hand and the download case, so a running or finished download
                // never offers to start again. Continue appears only when a request is waiting;
                // otherwise the confirming label is empty.
                if (s.downloading || s.installed)
                    return ButtonRow{true, Label::tr("Close"), d.request ? Label::tr("Continue") : std::string()};
                if (s.by_hand) return close_row();
                // An error from either place, the dialog or the segmenter's last download, turns
                // Download into Try Again.
                return ButtonRow{true, Label::tr("Not Now"), d.error || s.download_error ? Label::tr("Try Again") : Label::tr("Download")};
            },
            [](const LightroomCatalog&) { return ok_row(Label::tr("Import Lightroom Catalog…")); },
            [](const NewEffectPreset&) { return ok_row(Label::tr("Create")); },
            [](const ManageEffectPresets&) { return close_row(); },
            [](const DeleteEffectPresets&) { return ok_row(Label::tr("Delete"), false); },
            [](const DeletePhotos&) { return ok_row(Label::tr("Delete"), false); },
            [](const EmptyTrash& d) { return ok_row(d.delete_files ? Label::tr("Delete from Disk") : Label::tr("Remove from Library")); },
            [](const Confirm& d) { return ok_row(d.button); },
            [](const MovePhotos&) { return ok_row(Label::tr("Move")); },
            [](const RemoveFolder&) { return ok_row(Label::tr("Remove"), false); },
            [](const SyncFolder& d) { return ok_row(Label::tr("Synchronize"), true, d.scan.has_value()); },
            [](const About&) { return close_row(); },
            [](const KeyboardShortcuts&) { return close_row(); },
            [](const auto&) { return ok_row(); },
        },
        dialog.value);
}

}  // namespace zorva::ui::panels::dialogs
