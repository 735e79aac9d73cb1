#pragma once
// People as names on face regions: the nine recognition commands' table entries, and the
// naming commands with what the people commands share (the name rules, naming one region,
// the JSON form of a face box).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"
#include "zorva/geom/point.h"

namespace zorva::meta {
struct Region;
}

namespace zorva::engine::cmd::face_recognize {

// "faces.index", "faces.suggest", "faces.pump", "faces.evaluate", "faces.unnamed",
// "faces.nameFaces", "faces.person", "faces.setName", "faces.renamePerson", in this order.
std::vector<CommandSpec> specs();

// The longest name kept, in Unicode scalar values.
inline constexpr std::size_t MAX_NAME = 200;
inline constexpr std::string_view BAD_NAME = "a name is at most 200 characters, without control characters";

// The "name" parameter: none when absent, null or blank; else the text without white space
// at its ends, when it is at most MAX_NAME characters and holds no control character; else
// the invalid-parameters error of `command`.
std::expected<std::optional<std::string>, EngineError> name_param(const nlohmann::json& params,
                                                                  std::string_view command);

// Names the region, or clears its name. A name replaces a description that marks the region
// as found by a detector, so that a later detection never replaces a named face.
void apply_name(meta::Region& region, const std::optional<std::string>& name);

// {"x0", "y0", "x1", "y1"} as JSON numbers (null when not finite).
nlohmann::json rect_json(const geom::Rect& rect);

// "faces.setName", "faces.nameFaces", "faces.renamePerson".
Outcome set_name(Session& session, const nlohmann::json& params);
Outcome name_faces(Session& session, const nlohmann::json& params);
Outcome rename_person(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::face_recognize
