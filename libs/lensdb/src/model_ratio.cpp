/*
 * Evaluates the distortion and colour models at a radius x as factors that scale it. Both ratio
 * methods visit the variant they hold, and a new model type must get a branch here before the code
 * compiles.
 */
#include <cassert>

#include "zorva/base/overloaded.h"
#include "zorva/lensdb/model.h"

namespace zorva::lensdb::model {

using base::Overloaded;

double Distortion::ratio(double x) const {
    const double x2 = x * x;
    return std::visit(Overloaded{
                          [&](const Poly3& m) { return 1.0 - m.k1 + m.k1 * x2; },
                          [&](const Poly5& m) { return 1.0 + m.k1 * x2 + m.k2 * x2 * x2; },
                          [&](const PtLens& m) { return m.a * x2 * x + m.b * x2 + m.c * x + 1.0 - m.a - m.b - m.c; },
                      },
                      model);
}

double Tca::ratio(std::size_t channel, double x) const {
    assert(channel < 3);
    // Channel 1 is the reference the other two are scaled against.
    if (channel == 1) return 1.0;
    const bool red = channel == 0;
    return std::visit(Overloaded{
                          [&](const Linear& m) { return red ? m.kr : m.kb; },
                          [&](const Poly3& m) { return red ? m.vr + m.cr * x + m.br * x * x : m.vb + m.cb * x + m.bb * x * x; },
                      },
                      model);
}

}  // namespace zorva::lensdb::model
