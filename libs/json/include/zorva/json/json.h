#pragma once
// Everything a user of records needs: their descriptions, reading and writing, the JSON
// value. Not for headers: a header declaring records includes describe.h.

#include <nlohmann/json.hpp>

#include "zorva/json/codec.h"
#include "zorva/json/read.h"
#include "zorva/json/describe.h"
#include "zorva/json/write.h"
#include "zorva/json/base64.h"
#include "zorva/json/number.h"
