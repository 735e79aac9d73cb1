// The face-model commands' entries: always enabled, none in a menu, none in the command
// journal, none by photo ids.

#include "commands.h"

namespace zorva::engine::cmd::face_models {

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, LIST, "Face Models", {},
         "{} \u2192 {dir, enabled, embedder, runtime, models: [{id, name, role, licence{name, commercial, url, "
         "notice}, provenance, source, sizeBytes, known, installed, selected}]}",
         always, list, false, false, ""},
        {std::nullopt, INSPECT, "Inspect Face Model File", {},
         "{path} \u2192 what a .onnx file is: {kind: known | draft | unsupported, model, assumptions, reason, "
         "alreadyInstalled}; installs nothing",
         always, inspect, false, false, "path"},
        {std::nullopt, INSTALL, "Install Face Model", {},
         "{path, acknowledged: true, activate?: true} \u2192 {installed, active: {embedder, enabled}} \u2014 copy a "
         ".onnx face recognition model into the models folder. `acknowledged` must be true: the user has been "
         "shown its licence (see inspect) and accepted it. Unless `activate` is false the model becomes the one "
         "in use and recognition is switched on; an earlier model stays installed",
         always, install, false, false, "acknowledged activate path"},
        {std::nullopt, DOWNLOAD, "Download Face Model", {},
         "{id, acknowledged: true} \u2192 {started, from} \u2014 fetch a recognition model Kelvara Zorva has a "
         "pinned address for (see `downloadHost` in the list), in the background over"
         " https (zorva-fetch). `acknowledged` must be true: the user has been shown the model's terms and "
         "accepted them. It is checked against its size and SHA-256, then installed, chosen and switched on by "
         "itself; `faces.models.downloads` shows how far it is",
         always, download, false, false, "acknowledged id"},
        {std::nullopt, DOWNLOADS, "Face Model Downloads", {},
         "{} \u2192 {running, downloads: [{id, state: running | done | installed | failed | cancelled, bytes, "
         "total, error, from}]} \u2014 also installs any download that has arrived; `installed` stays listed "
         "until `faces.models.downloadCancel` clears it",
         always, downloads, false, false, ""},
        {std::nullopt, DOWNLOAD_CANCEL, "Cancel Face Model Download", {},
         "{id} \u2192 {discarded} \u2014 stop a download, or delete a finished one that was not installed", always,
         download_cancel, false, false, "id"},
        {std::nullopt, TEST, "Test Face Model", {},
         "{id} \u2192 {ok, result: {loadMs, embedMs, dimension, checks}} \u2014 load an installed recognition "
         "model and check it gives sensible faces; needs the recognition runtime",
         always, test, false, false, "id"},
        {std::nullopt, REMOVE, "Remove Face Model", {}, "{id} \u2014 delete an installed model", always, remove, false,
         false, "id"},
        {std::nullopt, SELECT, "Choose Face Recognition Model", {}, "{id: installed recogniser | null}", always,
         select, false, false, "id"},
        {std::nullopt, ENABLE, "Face Recognition On/Off", {}, "{enabled?: bool} (toggles when omitted)", always, enable,
         false, false, "enabled"},
    };
}

}  // namespace zorva::engine::cmd::face_models
