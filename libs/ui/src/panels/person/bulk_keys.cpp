#include "zorva/ui/panels/person/person.h"

namespace zorva::ui::panels::person {

bool handle_bulk_key(ZorvaApp&, kit::Context&) { return false; }

}  // namespace zorva::ui::panels::person
