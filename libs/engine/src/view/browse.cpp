/*
 * Renders a Browse as one line of debug text, with the path quoted as JSON.
 */
#include "zorva/engine/view/browse.h"

#include "zorva/json/writer.h"

namespace zorva::engine::view {

std::string debug_text(const Browse& browse) {
    return "Browse { path: " + json::quoted(browse.path) + ", subfolders: " + (browse.subfolders ? "true" : "false") +
           " }";
}

}  // namespace zorva::engine::view
