#pragma once
// The cosine of every pair of faces of one dimension, as the look-alike chain compares them.

#include <span>
#include <vector>

namespace zorva::engine::cmd::face_recognize {

// Row by row, each row `columns(faces.size())` wide (the columns past the last face are
// padding): entry (a, b) is the sum of faces[a][i] × faces[b][i] in index order from −0.0 in
// 32-bit floats, the sum `zorva::faces::matching::cosine` forms, to the bit (also when it is
// not finite). Every face has the same, non-zero length.
std::vector<float> cosine_table(std::span<const std::span<const float>> faces);
std::size_t columns(std::size_t faces);

}  // namespace zorva::engine::cmd::face_recognize
