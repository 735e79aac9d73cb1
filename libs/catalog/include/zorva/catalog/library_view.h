#pragma once
// A read-only walk over a library's photos, for the views and builders that work on any
// holder of photo records (the catalog, a copy, a test's own list).

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/json/function_ref.h"

namespace zorva::catalog {

using PhotoVisit = json::FunctionRef<void(const model::Photo&)>;
// Calls the visitor for every photo, ascending by id.
using PhotoWalk = json::FunctionRef<void(PhotoVisit)>;
// The photo filed under an id, or null.
using PhotoFind = json::FunctionRef<const model::Photo*(model::PhotoId)>;

// Photos the keyword views, counts and date tree consider: neither in Recently Deleted
// nor only browsed.
inline bool counted(const model::Photo& p) { return !p.deleted && !p.local; }

}  // namespace zorva::catalog
