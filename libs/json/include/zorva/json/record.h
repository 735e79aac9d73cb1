#pragma once
// The description vocabulary (describe.h) with the codecs' declarations (codec.h). A header
// that declares record types needs only describe.h.

#include "zorva/json/codec.h"
#include "zorva/json/describe.h"
