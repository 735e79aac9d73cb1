#pragma once
// The median the panorama takes its focal lengths by.

#include <vector>

namespace zorva::merge::pano {

// The element at index n / 2 after sorting by the total order of doubles: for an even count
// the upper of the two middle ones, never their mean. 1.0 for an empty list.
double median(std::vector<double> values);

}  // namespace zorva::merge::pano
