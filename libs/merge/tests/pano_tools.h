// What the panorama tests build cameras and pairs from: rotations about the axes, cameras
// sharing a centre, and the homography two of them imply.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zorva/merge/pano/camera.h"

namespace pano_test {

namespace cam = zorva::merge::pano::camera;
using cam::Camera;
using cam::Homography;
using cam::Mat3;
using cam::Point;

inline double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

inline Mat3 mul(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) c[r][k] = a[r][0] * b[0][k] + a[r][1] * b[1][k] + a[r][2] * b[2][k];
    return c;
}

inline Mat3 transposed(const Mat3& a) {
    Mat3 t{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) t[r][k] = a[k][r];
    return t;
}

inline Mat3 about_x(double degrees) {
    const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
    return Mat3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

inline Mat3 about_y(double degrees) {
    const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
    return Mat3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

inline Mat3 about_z(double degrees) {
    const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
    return Mat3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

inline Camera camera(double focal, const Mat3& rotation, double width, double height) {
    return Camera{focal, rotation, width / 2, height / 2};
}

inline Homography homography_of(const Mat3& m) {
    return Homography{{m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]}};
}

// Frame a's pixels to frame b's: T_b K_b R_b R_aᵀ K_a⁻¹ T_a⁻¹.
inline Homography between(const Camera& a, const Camera& b) {
    const Mat3 ka_inv{{{1 / a.focal, 0, -a.cx / a.focal}, {0, 1 / a.focal, -a.cy / a.focal}, {0, 0, 1}}};
    const Mat3 kb{{{b.focal, 0, b.cx}, {0, b.focal, b.cy}, {0, 0, 1}}};
    return homography_of(mul(mul(kb, mul(b.rotation, transposed(a.rotation))), ka_inv));
}

// The largest entry difference between two matrices.
inline double distance(const Mat3& a, const Mat3& b) {
    double d = 0;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) d = std::max(d, std::fabs(a[r][k] - b[r][k]));
    return d;
}

// The angle in degrees of the rotation a bᵀ.
inline double angle_between(const Mat3& a, const Mat3& b) {
    const Mat3 r = mul(a, transposed(b));
    const double c = std::clamp((r[0][0] + r[1][1] + r[2][2] - 1) / 2, -1.0, 1.0);
    return std::acos(c) * 180.0 / std::numbers::pi;
}

}  // namespace pano_test
