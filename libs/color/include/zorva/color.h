// Everything of zorva_color: matrices and spaces, transfer, cct, perceptual, spline.
#pragma once

#include "zorva/color/cct.h"
#include "zorva/color/matrix.h"
#include "zorva/color/perceptual.h"
#include "zorva/color/spline.h"
#include "zorva/color/transfer.h"
