// Levelling: the world turned so that the cameras' common vertical is its y axis.

#include <cmath>

#include "mat3.h"
#include "zorva/merge/pano/camera.h"

namespace zorva::merge::pano::camera {
namespace {

// Unit length when it has any length, else unchanged.
Vec3 normalised(const Vec3& v) {
    const double sq = dot3(v, v);
    if (!(sq > 0)) return v;
    const double len = std::sqrt(sq);
    return {v[0] / len, v[1] / len, v[2] / len};
}

// v − (v · onto) onto, normalised.
Vec3 perpendicular(const Vec3& v, const Vec3& onto) {
    const double d = dot3(onto, v);
    return normalised({v[0] - d * onto[0], v[1] - d * onto[1], v[2] - d * onto[2]});
}

}  // namespace

void straighten(Cameras& cameras) {
    Vec3 sx{0, 0, 0}, sy{0, 0, 0}, sz{0, 0, 0};
    std::array<double, 9> moment{};
    bool any = false;
    for (const auto& c : cameras) {
        if (!c) continue;
        any = true;
        const auto& r = c->rotation;
        for (std::size_t k = 0; k < 3; ++k) {
            sx[k] += r[0][k];
            sy[k] += r[1][k];
            sz[k] += r[2][k];
        }
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = 0; b < 3; ++b) moment[a * 3 + b] += r[0][a] * r[0][b];
    }
    if (!any) return;

    const auto eig = linalg::sym_eigen(moment, 3);
    const bool spread = [&] {
        if (eig.values.size() < 3 || eig.vectors.size() < 3) return false;
        const double t = std::max(eig.values[0] + eig.values[1] + eig.values[2], 1e-12) * 0.001;
        return eig.values[1] >= t;
    }();
    Vec3 up{0, 0, 0};
    if (spread) {
        up = {eig.vectors[0][0], eig.vectors[0][1], eig.vectors[0][2]};
    } else {
        up = perpendicular(normalised(sy), normalised(sx));
    }
    if (dot3(up, sy) < 0) up = {-up[0], -up[1], -up[2]};
    const Vec3 forward = perpendicular(normalised(sz), up);
    // A view along the vertical leaves no level forward axis: nothing to turn by.
    if (!(dot3(up, up) > 0) || !(dot3(forward, forward) > 0)) return;
    const Vec3 right{up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                     up[0] * forward[1] - up[1] * forward[0]};
    const Mat3 g{right, up, forward};

    for (auto& c : cameras) {
        if (!c) continue;
        const Mat3 old = c->rotation;
        for (std::size_t m = 0; m < 3; ++m)
            for (std::size_t n = 0; n < 3; ++n) c->rotation[m][n] = dot3(old[m], g[n]);
    }
}

}  // namespace zorva::merge::pano::camera
