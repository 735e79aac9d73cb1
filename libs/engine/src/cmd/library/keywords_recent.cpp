/*
 * Keeps the session's list of recently used keywords newest first, without repeats and no longer
 * than RECENT_LIMIT. Each given keyword is cleaned, its older entry is erased and it goes in at
 * the front; the list is cut once at the end, so the oldest entries drop off.
 */
#include <algorithm>

#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::keywords {

void note_recent(Session& s, std::span<const std::string> keywords) {
    auto& recent = s.library.prefs.recent_keywords;
    // Walking backwards keeps the caller's order at the front: with x, b stored and a, b given, b
    // goes in first, then a, leaving a, b, x. A keyword given twice keeps its first place.
    for (auto it = keywords.rbegin(); it != keywords.rend(); ++it) {
        std::string cleaned = catalog::keywords::clean(*it);
        if (cleaned.empty()) continue;
        // Erasing before inserting moves a known keyword to the front instead of listing it twice.
        // Both sides are trimmed for the comparison only; the stored text is the cleaned one.
        std::erase_if(recent, [&](const std::string& entry) {
            return catalog::keywords::same(base::trim_white(entry), base::trim_white(cleaned));
        });
        recent.insert(recent.begin(), std::move(cleaned));
    }
    if (recent.size() > RECENT_LIMIT) recent.resize(RECENT_LIMIT);
    (void)LibraryFiles{s}.save_prefs();  // the list stays in memory; the next save writes it
}

}  // namespace zorva::engine::cmd::keywords
