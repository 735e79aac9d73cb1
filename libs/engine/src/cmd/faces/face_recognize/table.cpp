// The recognition commands' entries: always enabled, none in a menu, none by ids. The pump and
// the two people views run every frame or on every look, so only the others go into the
// command journal. An entry whose feature is not built yet has no handler.

#include "zorva/engine/cmd/faces/face_evaluate.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"

namespace zorva::engine::cmd::face_recognize {

// Builds the table that ties each face recognition command name to its title, help text, handler
// and parameter names. Indexing, suggesting, pumping and evaluating go to handlers in imp, while
// the views and the naming commands are handled by functions of this namespace. The unnamed view
// still answers when no recogniser is usable: its handler then lists the faces without arranging
// them. Nothing here runs a command or keeps state; each call returns a new vector.
std::vector<CommandSpec> specs() {
    // The fields are positional. The first of the two booleans after the handler is false for
    // faces.pump, faces.unnamed and faces.person and true for the other six, which is the journal
    // split described at the top. The second is false throughout, so swapping the two would still
    // compile but change the meaning. The last string names the parameters, separated by spaces,
    // and has to follow any parameter added to a handler. Defaults in the help text are prose:
    // faces.unnamed takes its real default from UNNAMED_LIMIT. Adjacent literals join without a
    // separator, so the space at the end of a fragment matters.
    return {
        {std::nullopt, "faces.index", "Index Faces", {},
         "{budgetMs?: 200, ids?: [photo ids to do first]} \u2192 {embedded, photosDone, pendingPhotos, "
         "indexedFaces, ms} \u2014 embed the faces in the library with the chosen recognition model, as many "
         "photos as fit in the time (at least one); call again until `pendingPhotos` is 0. `budgetMs: 0` only "
         "reports",
         always, imp::index, true, false, "budgetMs ids"},
        {std::nullopt, "faces.suggest", "Suggest Names for Faces", {},
         "{ids?, threshold?, margin?, budgetMs?} \u2192 {photos: [{id, faces: [{index, suggestion: {name, score, "
         "runnerUp} | null, candidates: [{name, score}]}]}]} \u2014 who the unnamed faces in these photos might "
         "be, from the faces already named in the library. Only suggestions: nothing is named",
         always, imp::suggest, true, false, "budgetMs id ids margin threshold"},
        {std::nullopt, "faces.pump", "Index Faces in the Background", {},
         "{pace?: pause | light | normal | full} \u2192 {active, inFlight, pendingPhotos, indexedFaces, "
         "searchedPhotos, workers} \u2014 cheap to call every frame: takes in what the background workers have "
         "finished and gives them the next photos, as many at once as the pace allows (none when paused, one "
         "when light, half the machine's threads when normal, four fifths when full); inactive until face "
         "recognition is on in Settings with a model chosen",
         always, imp::pump, false, false, "pace"},
        {std::nullopt, "faces.evaluate", "Evaluate Face Recognition", {},
         "{budgetMs?: 0, burstSecs?: 5, margin?, thresholds?: [..], scope?: \"visible\"} \u2192 {queries, top1, "
         "sweep: [{threshold, suggested, correct, precision, recall}]} \u2014 leave-one-out over your named "
         "faces: each is ranked against the others (ignoring shots within burstSecs of it) to show how well the "
         "chosen model recognises people in *your* photos and which threshold to trust. Faces not yet embedded "
         "are done within budgetMs (`faces.index` does them all); counts only",
         always, imp::evaluate, true, false, "budgetMs burstSecs margin scope thresholds"},
        {std::nullopt, "faces.unnamed", "Unnamed Faces", {},
         "{limit?: 600} \u2192 {total, faces: [{photo, index, rect, view, suggestion: {name, score} | null}], "
         "ordered, ready} \u2014 the faces nobody has named; with recognition running, look-alikes are next to "
         "each other and a face the named ones recognise carries the name they suggest. `view` is the box to "
         "show the face by. Name them with `faces.nameFaces`",
         always, unnamed, false, false, "limit"},
        {std::nullopt, "faces.nameFaces", "Name Faces", {},
         "{faces: [{photo, index}], name} \u2192 {named, photos} \u2014 name (or, with a null or empty name, "
         "clear) many face regions as one undoable step; the sidecar is not touched",
         always, name_faces, true, false, "faces name"},
        {std::nullopt, "faces.person", "Faces of a Person", {},
         "{name, more?: 120} \u2192 {name, total, confirmed: [{photo, index, rect}], more: [{photo, index, rect, "
         "score}], ready, pendingPhotos} \u2014 the faces named `name` across the library, and the unnamed faces "
         "that look most like them (best first, already embedded ones only, once recognition is on); confirm "
         "one with `faces.setName`",
         always, person, false, false, "more name"},
        {std::nullopt, "faces.setName", "Name Face", {},
         "{id?, index, name} \u2014 name a face region (null or empty clears it); undoable; the sidecar is not "
         "touched",
         always, set_name, true, false, "id index name"},
        {std::nullopt, "faces.renamePerson", "Rename Person", {},
         "{from, to, merge?: bool} \u2192 {faces, photos, from, to, merged} \u2014 give every in-library face of "
         "`from` the name `to` (trimmed, any capitalization), one undo step; refused when `to` is already someone "
         "else unless `merge` is true, which combines the two; the sidecar is not touched",
         always, rename_person, true, false, "from merge to"},
    };
}

}  // namespace zorva::engine::cmd::face_recognize
