/*
 * Ties the command table to the handlers that are spread over several source files. The table
 * pairs each name constant with a handler; a handler receives the session and the request's JSON
 * and returns either a JSON reply or an error. The settings, cell and layout handlers work on the
 * one print_settings held by the session, so each command sees what the previous one left.
 */
#pragma once
// The handlers of the "print." group, shared by its table.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::print::layout {
// Declared only, which is enough for the reference in rect_json; code that builds or reads a Rect
// needs the layout header.
struct Rect;
}

namespace zorva::engine::cmd::print {

// Each constant is both the id of a table row and the command name put into error messages, so the
// two cannot drift apart.
inline constexpr std::string_view GET = "print.get";
inline constexpr std::string_view SET = "print.set";
inline constexpr std::string_view RESET = "print.reset";
inline constexpr std::string_view CELL_ADD = "print.cell.add";
inline constexpr std::string_view CELL_MOVE = "print.cell.move";
inline constexpr std::string_view CELL_RESIZE = "print.cell.resize";
inline constexpr std::string_view CELL_DELETE = "print.cell.delete";
inline constexpr std::string_view CELL_STACK = "print.cell.stack";
inline constexpr std::string_view CELL_PHOTO = "print.cell.photo";
inline constexpr std::string_view CELL_PAGE = "print.cell.page";
inline constexpr std::string_view AUTO_LAYOUT = "print.layout.autoLayout";
inline constexpr std::string_view NEW_PAGE = "print.layout.newPage";
inline constexpr std::string_view CLEAR = "print.layout.clear";
inline constexpr std::string_view EXPORT_PDF = "print.exportPdf";
inline constexpr std::string_view TEMPLATE_LIST = "print.template.list";
inline constexpr std::string_view TEMPLATE_SAVE = "print.template.save";
inline constexpr std::string_view TEMPLATE_APPLY = "print.template.apply";
inline constexpr std::string_view TEMPLATE_DELETE = "print.template.delete";

// {"x", "y", "w", "h"}.
nlohmann::json rect_json(const zorva::print::layout::Rect& r);
// The print state for the photos a command without parameters would work on.
nlohmann::json state_of_selection(const Session& session);

// The handlers share one signature so that the table can store them in the same field, even those
// that ignore their parameters.
Outcome get(Session& session, const nlohmann::json& params);
Outcome set(Session& session, const nlohmann::json& params);
Outcome reset(Session& session, const nlohmann::json& params);
Outcome clear(Session& session, const nlohmann::json& params);
Outcome new_page(Session& session, const nlohmann::json& params);
Outcome auto_layout(Session& session, const nlohmann::json& params);

Outcome cell_add(Session& session, const nlohmann::json& params);
Outcome cell_move(Session& session, const nlohmann::json& params);
Outcome cell_resize(Session& session, const nlohmann::json& params);
Outcome cell_delete(Session& session, const nlohmann::json& params);
Outcome cell_stack(Session& session, const nlohmann::json& params);
Outcome cell_photo(Session& session, const nlohmann::json& params);
Outcome cell_page(Session& session, const nlohmann::json& params);

Outcome export_pdf(Session& session, const nlohmann::json& params);

// Takes no parameters and cannot fail, so it lacks the handler signature and the table wraps it.
nlohmann::json template_list(const Session& session);
Outcome template_save(Session& session, const nlohmann::json& params);
Outcome template_apply(Session& session, const nlohmann::json& params);
Outcome template_delete(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::print
