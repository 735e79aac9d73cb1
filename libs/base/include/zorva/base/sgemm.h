#pragma once
// The one single-precision matrix product of the program's networks: C = alpha × op(A)·op(B)
// + beta × C over row-major matrices, op being the matrix or its transpose. It runs on the
// caller's thread. Two builds of it exist, one for any x86-64 and one for AVX2 with FMA, and
// the one the processor can run is chosen once; the two may round differently in the last bits.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

namespace zorva::base {

enum class Transpose : std::uint8_t { no, yes };

// A row-major matrix as stored: `rows` × `cols` values, row r starting at r × `stride`; read
// transposed (as `cols` × `rows`) with Transpose::yes.
struct MatrixView {
    std::span<const float> data;
    std::size_t rows = 0, cols = 0, stride = 0;
    Transpose transpose = Transpose::no;
};
struct MatrixOut {
    std::span<float> data;
    std::size_t rows = 0, cols = 0, stride = 0;
};

enum class SgemmFault : std::uint8_t {
    shape,   // the sizes do not agree, or a view reaches past its values
    memory,  // the product's working memory could not be had
};

// Which build runs: the chosen one, or one named (tests compare the two on one machine); the
// AVX2 build asked for where the processor lacks it runs the baseline.
enum class SgemmBuild : std::uint8_t { chosen, baseline, avx2 };
// Whether this processor runs the AVX2 build (and so `chosen` is it).
bool sgemm_avx2_available() noexcept;

// c = alpha × a·b + beta × c; with beta 0, c's earlier values are not read (a NaN there
// does not survive). Empty products leave c scaled by beta.
std::expected<void, SgemmFault> sgemm(float alpha, const MatrixView& a, const MatrixView& b, float beta,
                                      const MatrixOut& c, SgemmBuild build = SgemmBuild::chosen) noexcept;

}  // namespace zorva::base
