/*
 * Returns the middle value of the sorted list, the upper one for an even count, so 1, 2, 3, 4
 * gives 3; an empty list gives 1.0.
 */
#include "zorva/merge/pano/median.h"

#include <algorithm>

#include "zorva/merge/order.h"

namespace zorva::merge::pano {

double median(std::vector<double> values) {
    if (values.empty()) return 1.0;
    std::stable_sort(values.begin(), values.end(), TotalLess{});
    return values[values.size() / 2];
}

}  // namespace zorva::merge::pano
