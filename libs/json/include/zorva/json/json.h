#pragma once
// Everything a record type needs: describe it (record.h), then read and write it.

#include "zorva/json/codec.h"
#include "zorva/json/read.h"
#include "zorva/json/record.h"
#include "zorva/json/write.h"
#include "zorva/json/base64.h"
#include "zorva/json/number.h"
