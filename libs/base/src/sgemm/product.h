#pragma once
// The product itself over Eigen, included by the two builds. Each build puts Eigen in a
// namespace of its own (see sgemm_avx2.cpp), so that the linker never swaps one build's copy
// of an Eigen function for the other's.

#include <new>

#define EIGEN_DONT_PARALLELIZE
#define EIGEN_MPL2_ONLY
#include <Eigen/Core>

#include "zorva/base/sgemm.h"

namespace zorva::base::sgemm_detail {
// Local to each build's unit, like Eigen's copies.
namespace {

bool product_body(float alpha, const MatrixView& a, const MatrixView& b, float beta, const MatrixOut& c) {
    using Stored = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    using In = Eigen::Map<const Stored, Eigen::Unaligned, Eigen::OuterStride<>>;
    using Out = Eigen::Map<Stored, Eigen::Unaligned, Eigen::OuterStride<>>;
    const auto idx = [](std::size_t v) { return static_cast<Eigen::Index>(v); };
    const In am(a.data.data(), idx(a.rows), idx(a.cols), Eigen::OuterStride<>(idx(a.stride)));
    const In bm(b.data.data(), idx(b.rows), idx(b.cols), Eigen::OuterStride<>(idx(b.stride)));
    Out cm(c.data.data(), idx(c.rows), idx(c.cols), Eigen::OuterStride<>(idx(c.stride)));
    try {
        if (beta == 0.0f)
            cm.setZero();
        else if (beta != 1.0f)
            cm *= beta;
        const std::size_t inner = a.transpose == Transpose::no ? a.cols : a.rows;
        if (inner == 0 || c.rows == 0 || c.cols == 0) return true;
        const bool ta = a.transpose == Transpose::yes, tb = b.transpose == Transpose::yes;
        if (!ta && !tb)
            cm.noalias() += alpha * am * bm;
        else if (ta && !tb)
            cm.noalias() += alpha * am.transpose() * bm;
        else if (!ta && tb)
            cm.noalias() += alpha * am * bm.transpose();
        else
            cm.noalias() += alpha * am.transpose() * bm.transpose();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace
}  // namespace zorva::base::sgemm_detail
