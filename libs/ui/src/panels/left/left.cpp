/*
 * Decides whether two paths name one folder: equal text settles it, otherwise their folder keys.
 */
#include "zorva/ui/panels/left/left.h"

#include "zorva/catalog/query/paths.h"

namespace zorva::ui::panels::left {

bool same_folder(std::string_view a, std::string_view b) {
    return a == b || catalog::query::folder_key(a) == catalog::query::folder_key(b);
}

}  // namespace zorva::ui::panels::left
