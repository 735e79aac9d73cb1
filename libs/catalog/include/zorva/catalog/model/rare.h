#pragma once
// Records' fields that most photos leave unset, held out of line (see json::Rare).

#include "zorva/json/rare.h"

namespace zorva::catalog::model {

template <class T>
using Rare = json::Rare<T>;

}  // namespace zorva::catalog::model
