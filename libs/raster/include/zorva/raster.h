// Everything of zorva_raster: Image, par_rows, resample, blur, histogram.
#pragma once

#include "zorva/raster/blur.h"
#include "zorva/raster/error.h"
#include "zorva/raster/histogram.h"
#include "zorva/raster/image.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/pixel.h"
#include "zorva/raster/resample.h"
