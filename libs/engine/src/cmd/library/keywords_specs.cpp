// The keyword commands' table entries, in their fixed order.

#include "keyword_handlers.h"
#include "zorva/engine/cmd/library/keywords.h"

namespace zorva::engine::cmd::keywords {

// Builds the table afresh on each call and gives the caller its own vector. No command runs here:
// an entry pairs an id and its texts with the test that says whether the command may run now and
// the handler that does the work. All entries but keyword.toggleFromSet use the test `always`;
// that one needs a selection, because it acts on target photos.
std::vector<CommandSpec> specs() {
    // Takes only what differs between keyword commands and fills in the rest. The help text and
    // `keys` are two separate descriptions of the parameters, so a new parameter has to be added
    // to both. They need not match word for word: keyword.toggleFromSet lists "id ids index" while
    // its help shows only index and ids. `keys` is one string of names with spaces between them,
    // and is left out for commands without parameters, such as keyword.sets, keyword.list and
    // keyword.purgeUnused.
    const auto entry = [](std::string_view id, std::string_view title, std::string_view help, EnabledTest enabled,
                          RunHandler run, bool record, Keys keys = {}) {
        // The fields are filled by position, so this must follow the member order of CommandSpec.
        // The first is the shortcut and the fourth the menu path, the same places the library
        // group fills from its rows: keyword commands have neither. The `false` before the keys is
        // the same for the whole group.
        return CommandSpec{std::nullopt, id, title, {}, help, enabled, run, record, false, keys};
    };
    // The vector keeps the order written here, so moving an entry moves it in the table. Long help
    // texts are neighbouring literals that the compiler joins without adding anything, so a piece
    // that ends between two words must carry the space itself. In the first entry the escape u2325
    // takes exactly four hex digits: the 1 or 9 right after it is an ordinary digit, giving the
    // Option sign followed by the number.
    return {
        entry("keyword.sets", "Keyword Sets",
              "{} \u2192 {sets: [{name, keywords}], current, keywords: the nine \u23251\u2013\u23259 apply}", always,
              list_sets, false),
        entry("keyword.useSet", "Use Keyword Set", "{name} (\"Recent Keywords\" = the recently added ones)", always,
              use_set, true, "name"),
        entry("keyword.saveSet", "Save Keyword Set",
              "{name, keywords?: [up to 9, \"\" = an empty slot] (default: the renamed set's, else the current "
              "nine), replace?: the set it renames, new?: refuse a name another set has} \u2014 replaces a set of "
              "that name (or `replace`, in its place) and makes it current",
              always, save_set, true, "keywords name new replace"),
        entry("keyword.deleteSet", "Delete Keyword Set", "{name}", always, delete_set, true, "name"),
        entry("keyword.toggleFromSet", "Toggle Keyword from Set",
              "{index: 1..9, ids?} \u2014 the set's keyword N: added to the target photos, or removed when they "
              "all have it",
              has_selection, toggle_from_set, true, "id ids index"),
        entry("keyword.list", "Keywords",
              "{} \u2192 [{name, path, count, children}] keyword tree (`a|b|c` keywords are hierarchical)", always,
              list_tree, false),
        entry("keyword.suggest", "Keyword Suggestions",
              "{prefix?: typed text, ids?, limit?: 12} \u2192 keywords to suggest for the photos (co-occurring / "
              "most used, or matching the prefix)",
              always, suggest, false, "id ids limit prefix"),
        entry("keyword.info", "Keyword Info",
              "{keyword} \u2192 {path, listed, count, synonyms, includeOnExport, exportContaining, exportSynonyms, "
              "person}",
              always, info, false, "keyword"),
        entry("keyword.create", "Create Keyword",
              "{name, parent?: keyword | null (default: the default parent; null = the top level), synonyms?, "
              "includeOnExport?, exportContaining?, exportSynonyms?, person?, addToSelected?: bool, ids?} \u2192 "
              "{keyword}",
              always, create, true, "addToSelected exportContaining exportSynonyms ids includeOnExport name parent person synonyms"),
        entry("keyword.edit", "Edit Keyword",
              "{keyword, name?: its new name (one level), synonyms?, includeOnExport?, exportContaining?, "
              "exportSynonyms?, person?} \u2014 what isn't given keeps its value",
              always, edit, true, "exportContaining exportSynonyms includeOnExport keyword name person synonyms"),
        entry("keyword.move", "Move Keyword",
              "{keyword, parent: keyword | null (the top level), merge?: bool} \u2014 with the keywords below it; "
              "onto a name that is taken only with `merge: true`",
              always, move, true, "keyword merge parent"),
        entry("keyword.purgeUnused", "Purge Unused Keywords",
              "{} \u2014 takes off the keyword list the keywords no photo has \u2192 {purged}", always, purge_unused,
              true),
        entry("keyword.setDefaultParent", "Put New Keywords Inside",
              "{keyword: keyword | null} \u2014 the parent keyword.create puts new keywords inside (null: the top "
              "level)",
              always, set_default_parent, true, "keyword"),
        entry("keyword.export", "Export Keywords",
              "{path?} \u2014 the keyword list as a file (Lightroom Classic's format, which Capture One, Photo "
              "Supreme and Bridge read) \u2192 {keywords, captureOneRefuses: keywords with ; , < > that Capture "
              "One's importer refuses, unwritable: keywords left out because the format can't hold them (a name in "
              "brackets or braces, a line break, deeper than 64 levels; a synonym as \"path {synonym}\"), text when "
              "there is no path}",
              always, export_list, true, "path"),
        entry("keyword.import", "Import Keywords",
              "{path | text} \u2014 a keyword list (Lightroom Classic's format, also Capture One's and Photo "
              "Supreme's Formatted Vocabulary File): adds the keywords the library doesn't have, gives those it has "
              "the list's synonyms; one undo step \u2192 {added, updated}",
              always, import_list, true, "path text"),
        entry("keyword.rename", "Rename Keyword",
              "{from, to} \u2014 on every photo, children included (`a` \u2192 `b` renames `a|x` to `b|x`); "
              "renaming onto an existing keyword merges them",
              always, rename, true, "from to"),
        entry("keyword.delete", "Delete Keyword",
              "{keyword} \u2014 removes it (and the keywords below it) from every photo", always, remove, true, "keyword"),
        entry("keyword.merge", "Merge Keywords",
              "{from: [keyword], into: keyword} \u2014 replaces each `from` keyword (children included) with `into` "
              "on every photo",
              always, merge, true, "from into"),
    };
}

}  // namespace zorva::engine::cmd::keywords
