/*
 * Refuses every request to prepare a contact sheet, whatever the session or parameters hold.
 */
#include "zorva/engine/contact_sheet.h"

namespace zorva::engine::contact_sheet {

std::expected<Prepared, std::string> prepare(Session&, const nlohmann::json&) {
    return std::unexpected(std::string("contact sheets are not available yet"));
}

}  // namespace zorva::engine::contact_sheet
