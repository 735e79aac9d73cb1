#pragma once
// The session's parts of printing: the print settings and the saved print templates, in
// their default state until the print feature fills them in.

namespace zorva::engine {

struct PrintSettings {};
struct PrintTemplate {};

}  // namespace zorva::engine
