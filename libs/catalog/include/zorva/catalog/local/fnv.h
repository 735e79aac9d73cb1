#pragma once
// The hashing sink of the catalog: 64-bit FNV-1a over exactly the bytes of a record's
// compact JSON text.

#include "zorva/json/sink.h"

namespace zorva::catalog::local {
using zorva::json::Fnv;
}  // namespace zorva::catalog::local
