#pragma once
// Where a remote segmentation server is reached, when the user runs one (usually the local
// end of an SSH tunnel).

#include <optional>
#include <string>

namespace zorva::segment::remote {

// The variable that names the server's address.
inline constexpr const char* ADDRESS_VARIABLE = "ZORVA_SAM3_REMOTE";

// The variable's value, unchanged, when it is set and holds more than white space; else none.
std::optional<std::string> configured();

}  // namespace zorva::segment::remote
