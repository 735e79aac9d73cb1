#pragma once
// Fuzz builds only: see record.h.
#include "zorva/json/record.h"
