// The table of the denoise commands.

#include "zorva/engine/cmd/denoise/models.h"
#include "zorva/engine/cmd/denoise/work.h"

namespace zorva::engine::cmd::denoise {

// Ties each command id to the function that runs it. The handlers are plain functions of this
// namespace, declared in the two included headers, and the ones shown share one shape: they take
// the session and the JSON parameters and return an Outcome. The parameter text describes that
// contract in words, so it has to be changed together with the handler. For example, `cacheGb?:
// 1..10000` and `threads?: 1..64 | null` repeat the bounds that settings() checks for itself. A
// new command needs a row here as well as its function.
std::vector<CommandSpec> specs() {
    // One value serves all the rows, so the table itself does not list which keys a command takes.
    // A handler has to check the type and range of what it reads, as select() does when it refuses
    // an `id` that is neither a string nor null.
    const Keys any = Keys::any();  // each handler reads only the keys it knows
    // Fills in what the rows have in common, leaving each row with its id, label, parameter text
    // and handler. `record` is false unless a row asks for it, and `denoise.toggle` is the one row
    // that passes true. The lambda captures `any` by reference, which holds because it is used
    // only while specs() is running. The three texts are views of string literals, which live as
    // long as the program; text built at run time would need an owner that lives long enough.
    auto entry = [&](std::string_view id, std::string_view label, std::string_view params, RunHandler run,
                     bool record = false) {
        // The values are given by position, so their order has to follow CommandSpec. `record` and
        // the constant false after it are both bools: swapping them would still compile and would
        // change the meaning of every row.
        return CommandSpec{std::nullopt, id, label, {}, params, always, run, record, false, any};
    };
    // A new vector is built on each call. The rows run from models (list, inspect, install,
    // download, test, remove, select) to settings, then to work on photos and the cache. An arrow
    // in the parameter text separates what a command takes from what it replies, and a question
    // mark follows a key that may be left out. Keys named there are the ones the handlers write,
    // such as `removed` and `model` from remove(), so renaming one in a handler means editing its
    // row too.
    return {
        entry("denoise.models.list", "Denoise Models",
              "{} → {dir, productsDir, model, runtime, auto, cacheGb, threads, runOn, models: [{id, name, version, "
              "licence{name, commercial, url, notice}, provenance, source, sizeBytes, sha256, tile, known, "
              "downloadHost, installed, selected, accepted}]}",
              list),
        entry("denoise.models.inspect", "Inspect Denoise Model",
              "{path} → model terms from an adjacent manifest; never executes the file", inspect),
        entry("denoise.models.install", "Install Denoise Model",
              "{path, acknowledged: true, activate?: true, background?: false} → {installed, model} or {started} — "
              "install a denoise model from a file: an .onnx with a denoise-model.json beside it, or an archive "
              "Kelvara Zorva knows (the darktable `.dtmodel`). `acknowledged` must be true: the user has been shown "
              "the model's licence and accepted it. Unless `activate` is false it becomes the model in use",
              install),
        entry("denoise.models.download", "Download Denoise Model",
              "{id, acknowledged: true} → {started, from} — fetch a model Kelvara Zorva has a pinned address for (see "
              "`downloadHost` in the list) in the background over HTTPS with zorva-fetch. `acknowledged` must be "
              "true: the user has been shown the model's terms and accepted them. It is checked against its size and "
              "SHA-256, installed and chosen by itself; `denoise.models.downloads` shows how far it is",
              download),
        entry("denoise.models.downloads", "Denoise Model Downloads",
              "{} → {running, downloads: [{id, state: running | done | installed | failed | cancelled, bytes, total, "
              "error, from}]} — also installs any download that has arrived",
              downloads),
        entry("denoise.models.downloadCancel", "Cancel Denoise Model Download",
              "{id} → {discarded} — stop a download, or delete a finished one that was not installed", download_cancel),
        entry("denoise.models.test", "Test Denoise Model",
              "{id} → {ok, result} — load an installed model and check it gives sensible pictures; needs the denoise "
              "runtime",
              test),
        entry("denoise.models.remove", "Remove Denoise Model",
              "{id} → {removed, model} — delete an installed model (its cached pictures stay until they are evicted)",
              remove),
        entry("denoise.models.select", "Choose Denoise Model",
              "{id: installed model | null} → {model} — null switches denoise off", select),
        entry("denoise.settings", "Denoise Settings",
              "{auto?: bool, cacheGb?: 1..10000, threads?: 1..64 | null, runOn?: auto | gpu | cpu} → the settings — "
              "`auto`: make the picture of the photos being looked at that have a Denoise amount; `cacheGb`: how "
              "much the cached pictures may take; `threads`: most tiles run at once; `runOn`: where the model runs — "
              "`auto` (the default) the graphics card where it is faster than the processor (both timed on this "
              "computer when the card is set up), `gpu` the card whenever it can run the model, `cpu` the processor. "
              "Setting `runOn` also lets the card be tried again after a set-up that failed or closed Kelvara Zorva",
              settings),
        entry("denoise.toggle", "AI Denoise",
              "{id?: photoId, enabled?: bool} → {id, enabled, amount} — turn AI Denoise on (50% initially) or off "
              "for one raw photo, independent of selection and Auto Sync; needs an installed model to turn on",
              toggle, true),
        entry("denoise.queue", "Denoise Photos",
              "{ids?: [photoId], scope?: selected | visible | withAmount, retry?: false} → {added, …status} — make "
              "the denoised pictures of raw photos that have none, in the background. `retry` tries photos that "
              "failed before",
              queue),
        entry("denoise.cancel", "Cancel Denoise",
              "{id?, all?} → {cancelled} — stop the photo being made and/or forget the ones waiting (all of them "
              "when `id` is omitted)",
              cancel),
        entry("denoise.status", "Denoise Status",
              "{id?} → {enabled, model, runtime, productsDir, queued, running: {photo, done, total, seconds} | null, "
              "ready, made, auto, runOn, device: {kind: gpu | cpu | pending | none, adapter?, reason?, cardMs?, "
              "cpuMs?, fellBack?, remote?: {address, state: pending | unavailable | used | idle | slower | given up, "
              "device?, remoteMs?, localMs?, reason?, failures?, lastError?}}, cache: {files, bytes, limitBytes}, "
              "generation, photo?: {state: notApplicable | noModel | ready | queued | running | failed | idle, …}}",
              status),
        entry("denoise.pump", "Denoise Pump",
              "{pace?: pause | light | normal | full} → {active, running, queued, ready, generation, downloading} — "
              "called every frame by the app: takes in finished work and keeps one photo going",
              pump),
        entry("denoise.clear", "Clear Denoise Cache",
              "{} → {deleted, bytes} — delete every cached denoised picture of this library (they are made again "
              "when wanted)",
              clear),
    };
}

}  // namespace zorva::engine::cmd::denoise
