#pragma once
// Dense linear algebra for the small systems of alignment and stitching (a homography's nine
// unknowns, a few dozen gains or camera parameters), in doubles and without an outside
// library so that every result is reproducible bit for bit.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zorva::merge::linalg {

using Mat3 = std::array<std::array<double, 3>, 3>;  // rows
using Vec3 = std::array<double, 3>;

// x with a·x = b for the n × n row-major matrix a, by Gaussian elimination with partial
// pivoting (ties go to the later row); both inputs are worked on in place. None when a pivot is
// below 1e-300 or not finite, when the answer is not finite, or when the sizes do not fit n.
std::optional<std::vector<double>> solve(std::vector<double> a, std::vector<double> b, std::size_t n);

struct Eigen {
    std::vector<double> values;                // ascending
    std::vector<std::vector<double>> vectors;  // vectors[i] belongs to values[i], unit length
};

// The eigen-decomposition of the symmetric n × n row-major matrix a by cyclic Jacobi
// rotations (at most 100 sweeps). A matrix of the wrong size is taken as n × n zeros.
Eigen sym_eigen(std::span<const double> a, std::size_t n);

// The nearest proper rotation to r by polar iteration; the identity when r is degenerate.
Mat3 orthonormalize(Mat3 r);

Mat3 transpose3(const Mat3& m);
Vec3 apply3(const Mat3& m, const Vec3& v);

}  // namespace zorva::merge::linalg
