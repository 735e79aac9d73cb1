#pragma once
// The checklist of develop settings groups shared by Create Preset and the copy, paste and
// sync dialogs: two columns of check boxes, then All and None.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::ui::kit {
class Ui;
}

namespace zorva::ui::panels::dialogs {

struct GroupEntry {
    std::string_view key;    // the group's stored name
    std::string_view label;  // English
};

// The twenty groups in checklist order.
extern const std::array<GroupEntry, 20> SETTINGS_GROUPS;

// Ticking appends a key at the end of `groups`, unticking removes every occurrence; All sets
// every key in checklist order, None empties the list. Ids are `prefix` + ":" + key, ":all"
// and ":none".
void group_checklist(kit::Ui& ui, std::string_view prefix, std::vector<std::string>& groups);

}  // namespace zorva::ui::panels::dialogs
