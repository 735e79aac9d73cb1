// The operations on a GPU device: parameter words for the kernels of shaders/tensor_ops.glsl.

#include "gpu/ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "gpu/context.h"
#include "storage.h"
#include "walk.h"
#include "zorva/tensor/gpu.h"

namespace zorva::tensor::detail::gpu {
namespace {

namespace ctx = ::zorva::gpu::ctx;

// Runs tensor operations on the GPU by packing sizes, strides and scalars into 32-bit parameter
// words and dispatching a named kernel on the context of the output's device. An operation makes a
// fresh dense output, gets its operands' buffers through buffer_of and lets the kernel write the
// result. Elementwise work and matrix products read operands through their strides; softmax, the
// norms, convolutions and resizing pass no strides, so their inputs go through dense first. A
// device failure is only recorded on the thread, and checked turns it into an error once the
// dispatch is done.
constexpr std::size_t MOST_RANK = 8;
// matmul's words 11 to 28 hold three tables of 6 entries; with the row and column dimensions that
// makes the 8 named in rank_error.
constexpr std::size_t MOST_LEAD = 6;
constexpr std::uint32_t MOST_BATCHES = 65535;

// Keeps only the low 32 bits, so counts, strides and offsets have to stay below 2^32.
std::uint32_t word(std::size_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

Error rank_error(const Shape& shape) {
    return message("the GPU device takes views of at most 8 strided dimensions, not " + shape_text(shape));
}

// Belongs after the dispatch it reports on. The failure is taken off the thread, so it is reported
// once; map and contiguous do not call this and leave theirs recorded.
template <class T>
std::expected<T, Error> checked(T value) {
    if (auto e = take_device_error()) return std::unexpected(*e);
    return value;
}

// Words 4 to 30 of t_map and t_binary: the merged shape and the two operands' strides.
bool put_walk(std::vector<std::uint32_t>& p, const Walk<2>& w) {
    // The three tables have 8 words each (7 to 14, 15 to 22, 23 to 30), so a ninth dimension would
    // spill out of its table. False leaves p untouched, and callers can fall back before anything
    // has run.
    if (w.shape.size() > MOST_RANK) return false;
    p[4] = word(w.shape.size());
    for (std::size_t d = 0; d < w.shape.size(); ++d) {
        p[7 + d] = word(w.shape[d]);
        p[15 + d] = word(w.strides[0][d]);
        p[23 + d] = word(w.strides[1][d]);
    }
    return true;
}

// x's values into `out` at `at`, seen through out's strides `into` (dense for a plain copy).
bool map_into(const Tensor& x, const Tensor& out, const std::vector<std::size_t>& into, std::size_t at, Map op,
              float p0, float q0) {
    const auto w = make_walk<2>(x.shape(), {x.strides(), into});
    std::vector<std::uint32_t> p(31, 0);
    if (!put_walk(p, w)) return false;
    p[0] = word(x.elements());
    p[1] = static_cast<std::uint32_t>(op);
    p[2] = bits(p0);
    p[3] = bits(q0);
    p[5] = word(x.offset());
    // Here word 6 is where writing starts in out's buffer; in arith the same word is b's offset.
    p[6] = word(at);
    const auto& on = out.device().context;
    const auto src = buffer_of(x, on);
    const auto dst = buffer_of(out, on);
    on->run("t_map", p, {&src->buf(), nullptr, nullptr, &dst->buf()}, x.elements());
    return true;
}

// Dense from word 0 of its buffer, as the kernels that index densely read.
Tensor dense(const Tensor& x) {
    // Both conditions matter: a slice can be contiguous yet start further into its storage, and
    // the dense kernels are given no offset.
    if (x.is_contiguous() && x.offset() == 0) return x;
    Tensor out = fresh(x.device(), x.shape());
    if (!map_into(x, out, out.strides(), 0, Map::copy, 0, 0)) {
        // Beyond the kernels' rank: through the host.
        Tensor host = x.to_device(Device::cpu())->contiguous();
        return *host.to_device(x.device());
    }
    return out;
}

const ctx::Buf* bound(const std::shared_ptr<const DeviceBuffer>& b) { return b ? &b->buf() : nullptr; }

}  // namespace

bool takes(const Tensor& first, std::initializer_list<const Tensor*> others, std::size_t out_elements) {
    if (!first.device().is_gpu()) return false;
    const std::size_t most = largest_buffer(first.device());
    // A view is measured both ways: a small slice counts its whole storage, and a broadcast view
    // with few stored values counts all the elements that dense would write out.
    auto fits = [&](const Tensor& t) { return std::max(t.storage()->size, t.elements()) <= most; };
    if (out_elements > most || !fits(first)) return false;
    for (const Tensor* t : others)
        if (t && !fits(*t)) return false;
    return true;
}

Tensor contiguous(const Tensor& x) { return dense(x); }

Tensor map(const Tensor& x, Map op, float p, float q) {
    Tensor out = fresh(x.device(), x.shape());
    if (!map_into(x, out, out.strides(), 0, op, p, q)) {
        // False means nothing has run, so out can still be filled. The dense copy has the same
        // strides as out, which lets the walk merge dimensions and get under the rank limit.
        const Tensor d = dense(x);
        (void)map_into(d, out, out.strides(), 0, op, p, q);
    }
    return out;
}

// Needs at least one part, as the first names the device. Parts are written through the output's
// strides from a shifted start: joining (2, 2) and (2, 3) on axis 1 gives strides (5, 1), so the
// first fills words 0, 1, 5 and 6, and the second starts at 2 * 1 = 2.
std::expected<Tensor, Error> cat(std::span<const Tensor> parts, std::size_t axis, const Shape& shape) {
    Tensor out = fresh(parts[0].device(), shape);
    const auto strides = out.strides();
    std::size_t at = 0;
    for (const Tensor& part : parts) {
        if (!map_into(part, out, strides, at * strides[axis], Map::copy, 0, 0))
            return std::unexpected(rank_error(part.shape()));
        at += part.dim(axis);
    }
    return checked(std::move(out));
}

std::expected<Tensor, Error> arith(const Tensor& a, const Tensor& b, Arith op, const Shape& shape) {
    Tensor out = fresh(a.device(), shape);
    const auto w = make_walk<2>(shape, {a.strides(), b.strides()});
    std::vector<std::uint32_t> p(31, 0);
    if (!put_walk(p, w)) return std::unexpected(rank_error(shape));
    p[0] = word(out.elements());
    p[1] = static_cast<std::uint32_t>(op);
    p[5] = word(a.offset());
    p[6] = word(b.offset());
    const auto& on = out.device().context;
    // Since buffer_of uploads what this device does not hold, b may live on the host although a
    // chose the device.
    const auto ba = buffer_of(a, on), bb = buffer_of(b, on), dst = buffer_of(out, on);
    on->run("t_binary", p, {&ba->buf(), &bb->buf(), nullptr, &dst->buf()}, out.elements());
    return checked(std::move(out));
}

std::expected<Tensor, Error> matmul(const Tensor& a, const Tensor& b, const Shape& lead, float scale) {
    const std::size_t r = a.rank();
    const std::size_t m = a.dim(r - 2), k = a.dim(r - 1), n = b.dim(r - 1);
    Shape shape = lead;
    shape.insert(shape.end(), {m, n});
    if (m == 0 || n == 0) return fresh(a.device(), shape);
    // A sum over no terms is 0, while a fresh tensor would hold values no kernel has written.
    if (k == 0) return Tensor::zeros(shape, a.device());
    if (lead.size() > MOST_LEAD) return std::unexpected(rank_error(a.shape()));
    Tensor out = fresh(a.device(), shape);
    std::vector<std::uint32_t> p(30, 0);
    p[0] = word(m);
    p[1] = word(n);
    p[2] = word(k);
    p[3] = bits(scale);
    p[4] = word(a.offset());
    p[5] = word(a.strides()[r - 2]);
    p[6] = word(a.strides()[r - 1]);
    p[7] = word(b.offset());
    p[8] = word(b.strides()[r - 2]);
    p[9] = word(b.strides()[r - 1]);
    p[10] = word(lead.size());
    for (std::size_t d = 0; d < lead.size(); ++d) {
        p[11 + d] = word(lead[d]);
        p[17 + d] = word(a.strides()[d]);
        p[23 + d] = word(b.strides()[d]);
    }
    const auto& on = out.device().context;
    const auto ba = buffer_of(a, on), bb = buffer_of(b, on), dst = buffer_of(out, on);
    const std::size_t batches = element_count(lead);
    // A software device takes register blocks, a GPU tiles in workgroup memory.
    const bool blocks = on->gpu().texel_reads();
    // Counts groups of 256 blocks of 4 by 4 outputs, rounding up both times: m = n = 100 gives 25
    // * 25 = 625 blocks, so 3 groups.
    const std::size_t groups4 = ((m + 3) / 4 * ((n + 3) / 4) + 255) / 256;
    const auto gx = blocks ? word(std::min<std::size_t>(groups4, 65535)) : word((n + 15) / 16);
    const auto gy = blocks ? word((groups4 + gx - 1) / gx) : word((m + 15) / 16);
    // Batches go along z, and word 29 tells the kernel where a run starts: 70000 batches take one
    // run of 65535 from 0 and one of 4465 from 65535.
    for (std::size_t first = 0; first < batches; first += MOST_BATCHES) {
        p[29] = word(first);
        const auto count = word(std::min<std::size_t>(MOST_BATCHES, batches - first));
        on->run_groups(blocks ? "t_matmul4" : "t_matmul", p, {&ba->buf(), &bb->buf(), nullptr, &dst->buf()},
                       {gx, gy, count});
    }
    return checked(std::move(out));
}

std::expected<Tensor, Error> softmax_last(const Tensor& x_in) {
    const Tensor x = dense(x_in);
    Tensor out = fresh(x.device(), x.shape());
    const std::size_t length = x.dim(x.rank() - 1);
    // Rows of no values count as no rows, which avoids a division by 0.
    const std::size_t rows = length == 0 ? 0 : x.elements() / length;
    if (rows == 0) return out;
    const std::uint32_t p[2] = {word(rows), word(length)};
    const auto& on = out.device().context;
    const auto src = buffer_of(x, on), dst = buffer_of(out, on);
    on->run_per_group("t_softmax", p, {&src->buf(), nullptr, nullptr, &dst->buf()}, rows);
    return checked(std::move(out));
}

namespace {

std::expected<Tensor, Error> norm(const Tensor& x_in, std::size_t rows, std::size_t length, std::size_t plane,
                                  std::size_t per_group, std::size_t groups, const Tensor& weight, const Tensor& bias,
                                  float eps) {
    const Tensor x = dense(x_in);
    Tensor out = fresh(x.device(), x.shape());
    if (rows == 0 || length == 0) return out;
    const Tensor g = dense(weight.to_device(x.device()).value()), b = dense(bias.to_device(x.device()).value());
    const std::uint32_t p[6] = {word(rows), word(length), bits(eps), word(plane), word(per_group), word(groups)};
    const auto& on = out.device().context;
    const auto src = buffer_of(x, on), bg = buffer_of(g, on), bb = buffer_of(b, on), dst = buffer_of(out, on);
    on->run_per_group("t_norm", p, {&src->buf(), &bg->buf(), &bb->buf(), &dst->buf()}, rows);
    return checked(std::move(out));
}

}  // namespace

std::expected<Tensor, Error> layer_norm(const Tensor& x, const Tensor& weight, const Tensor& bias, float eps) {
    const std::size_t length = weight.dim(0);
    return norm(x, length == 0 ? 0 : x.elements() / length, length, 0, 0, 1, weight, bias, eps);
}

std::expected<Tensor, Error> group_norm(const Tensor& x, std::size_t groups, const Tensor& weight, const Tensor& bias,
                                        float eps) {
    // The entry point has checked that groups is not 0 and divides the channels. For x (2, 8, 4,
    // 4) in 2 groups, per_group is 4 and plane 16, so norm gets 4 rows of 64 values.
    const std::size_t per_group = x.dim(1) / groups;
    std::size_t plane = 1;
    for (std::size_t i = 2; i < x.rank(); ++i) plane *= x.dim(i);
    // A plane of no values normalises nothing; the kernel's 0 plane means a layer's norm.
    if (plane == 0) return fresh(x.device(), x.shape());
    return norm(x, x.dim(0) * groups, per_group * plane, plane, per_group, groups, weight, bias, eps);
}

namespace {

// Serves both parameter structs because it reads only their stride, padding and dilation. The
// caller gives `outs`, as the two kinds of weight keep the output channels in different
// dimensions.
template <class Params>
std::expected<Tensor, Error> convolve(std::string_view kernel, const Tensor& x_in, const Tensor& w_in,
                                      const std::optional<Tensor>& bias, const Params& prm, std::size_t outs,
                                      std::size_t oh, std::size_t ow) {
    const Tensor x = dense(x_in), w = dense(w_in.to_device(x_in.device()).value());
    Tensor out = fresh(x.device(), {x.dim(0), outs, oh, ow});
    if (out.elements() == 0) return out;
    std::optional<Tensor> b;
    if (bias) b = dense(bias->to_device(x.device()).value());
    // The convolution's invocations take blocks of 4 outputs by 4 channels.
    const std::size_t count = kernel == "t_conv" ? x.dim(0) * ((outs + 3) / 4) * oh * ((ow + 3) / 4) : out.elements();
    // For t_conv, one image with 6 channels of 8 by 10 outputs gives a count of 1 * 2 * 8 * 3 =
    // 48, not 480. The last word says whether the bias slot is bound.
    const std::uint32_t p[13] = {word(count), word(x.dim(1)), word(x.dim(2)), word(x.dim(3)), word(outs),
                                 word(w.dim(2)),       word(w.dim(3)), word(oh),       word(ow),       word(prm.stride),
                                 word(prm.padding),    word(prm.dilation), b ? 1u : 0u};
    const auto& on = out.device().context;
    const auto bx = buffer_of(x, on), bw = buffer_of(w, on), dst = buffer_of(out, on);
    const auto bb = b ? buffer_of(*b, on) : nullptr;
    on->run(kernel, p, {&bx->buf(), &bw->buf(), bound(bb), &dst->buf()}, count);
    return checked(std::move(out));
}

}  // namespace

std::expected<Tensor, Error> conv2d(const Tensor& x, const Tensor& w, const std::optional<Tensor>& bias,
                                    const Conv2dParams& p, std::size_t oh, std::size_t ow) {
    return convolve("t_conv", x, w, bias, p, w.dim(0), oh, ow);
}

std::expected<Tensor, Error> conv_transpose2d(const Tensor& x, const Tensor& w, const std::optional<Tensor>& bias,
                                              const ConvTranspose2dParams& p, std::size_t oh, std::size_t ow) {
    return convolve("t_conv_t", x, w, bias, p, w.dim(1), oh, ow);
}

namespace {

// Mode 0 is the 2 by 2 maximum and has no table; mode 1 is nearest sampling and takes its source
// positions from one.
std::expected<Tensor, Error> resize(const Tensor& x_in, std::size_t oh, std::size_t ow, std::uint32_t mode,
                                    const std::vector<float>& table) {
    const Tensor x = dense(x_in);
    Tensor out = fresh(x.device(), {x.dim(0), x.dim(1), oh, ow});
    if (out.elements() == 0) return out;
    const std::uint32_t p[6] = {word(out.elements()), word(x.dim(2)), word(x.dim(3)), word(oh), word(ow), mode};
    const Tensor sources = *Tensor::from_vec(table, {table.size()}, x.device());
    const auto& on = out.device().context;
    const auto src = buffer_of(x, on), rows = table.empty() ? nullptr : buffer_of(sources, on), dst = buffer_of(out, on);
    on->run("t_resize", p, {&src->buf(), bound(rows), nullptr, &dst->buf()}, out.elements());
    return checked(std::move(out));
}

}  // namespace

std::expected<Tensor, Error> max_pool2x2(const Tensor& x) { return resize(x, x.dim(2) / 2, x.dim(3) / 2, 0, {}); }

std::expected<Tensor, Error> upsample_nearest(const Tensor& x, std::size_t height, std::size_t width) {
    const std::size_t h = x.dim(2), w = x.dim(3);
    if (h == 0 || w == 0) return Tensor::zeros({x.dim(0), x.dim(1), height, width}, x.device());
    // The sources as the CPU picks them, so that both take the same samples.
    const double sy = double(h) / double(height), sx = double(w) / double(width);
    // One table serves both axes: the first `height` entries are source rows, the `width` entries
    // after them source columns.
    std::vector<float> table;
    table.reserve(height + width);
    // Going from 2 rows to 4, sy is 0.5 and the entries are 0, 0, 1, 1. The min holds the index to
    // the last row, and h - 1 relies on the early return for h = 0.
    for (std::size_t y = 0; y < height; ++y) table.push_back(float(std::min(h - 1, std::size_t(std::floor(double(y) * sy)))));
    for (std::size_t c = 0; c < width; ++c) table.push_back(float(std::min(w - 1, std::size_t(std::floor(double(c) * sx)))));
    return resize(x, height, width, 1, table);
}

}  // namespace zorva::tensor::detail::gpu
