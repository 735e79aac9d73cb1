// One tile through the plan: a workspace taken from the shelf (or made), the layers in order
// with a finite check after each, the result copied out, the workspace put back however the
// run ends.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cpu/layers.h"
#include "cpu/seam.h"
#include "cpu/workspace.h"
#include "zorva/denoise/cpu/net_runner.h"

namespace zorva::denoise::cpu {

namespace {

using denoise_core::run::Error;
using Clock = std::chrono::steady_clock;

bool all_finite(std::span<const float> values) {
    bool finite = true;
    // There is no early exit, so the whole span is read. An empty span counts as finite.
    for (const float v : values) finite &= std::isfinite(v);
    return finite;
}

// The pool's idle workspace, or a new one; back on the shelf when the shelf is empty, else
// dropped, on every way out of the run.
class Lease {
public:
    explicit Lease(WorkspacePool& pool) : pool_(pool) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
        // Nothing is held when take was never called or failed to make a workspace.
        if (!workspace_) return;
        // If two runs overlap, the first to finish shelves its workspace and the second finds the
        // shelf full. The second's memory is freed with the member, after this lock is released.
        const std::lock_guard lock(pool_.mutex);
        if (pool_.idle.empty()) pool_.idle.push_back(std::move(*workspace_));  // capacity reserved: no throw
    }

    // An idle workspace is handed out without comparing it to the plan, so a pool must serve one
    // plan only. The returned pointer refers into the lease and is valid only as long as the lease
    // lives.
    std::expected<Workspace*, net::NetError> take(const Plan& plan) {
        {
            const std::lock_guard lock(pool_.mutex);
            if (!pool_.idle.empty()) {
                // The buffers keep the values of the earlier run, so a layer has to write its
                // whole output before another reads it.
                workspace_.emplace(std::move(pool_.idle.back()));
                pool_.idle.pop_back();
            }
        }
        // Allocation happens outside the lock, so a run making a workspace doesn't hold up others
        // at the shelf.
        if (!workspace_) {
            auto made = workspace(plan);
            if (!made) return std::unexpected(made.error());
            workspace_.emplace(std::move(*made));
        }
        return &*workspace_;
    }

private:
    WorkspacePool& pool_;
    std::optional<Workspace> workspace_;
};

std::expected<Source, net::NetError> source(const Plan& plan, const Workspace& ws, std::size_t index, std::size_t output) {
    if (index >= plan.tensors.size()) return std::unexpected(bad("missing source tensor"));
    const Tensor& t = plan.tensors[index];
    if (t.buffer >= ws.buffers.size()) return std::unexpected(bad("missing source buffer"));
    // Layers write while they still read: a convolution's later chunks need neighbouring pixels
    // that an earlier chunk would already have overwritten.
    if (t.buffer == output) return std::unexpected(bad("aliased buffers"));
    const std::size_t n = t.channels * t.side * t.side;
    if (ws.buffers[t.buffer].size() < n) return std::unexpected(bad("missing source buffer"));
    // A buffer may be larger than the tensor in it, so the view is cut to exactly n values.
    return Source{std::span<const float>(ws.buffers[t.buffer]).first(n), t.side, t.channels};
}

// Weights and kernel are passed separately because a transposed convolution takes its re-laid
// weights from the plan and has a fixed kernel of 2. The filter only views weights and bias, so
// their owners must outlive it.
template <class C>
Filter filter_of(const C& c, std::span<const float> weights, std::size_t kernel) {
    return Filter{static_cast<std::size_t>(c.in_channels), static_cast<std::size_t>(c.out_channels), kernel, weights,
                  c.bias, c.slope};
}

std::expected<void, net::NetError> layer(const Plan& plan, Workspace& ws, std::size_t i, std::span<float> out,
                                         std::size_t out_buffer) {
    const net::Op& op = plan.net.ops[i];
    const Scratch scratch{ws.im2col, ws.product};
    auto read = [&](std::size_t index) { return source(plan, ws, index, out_buffer); };
    if (const auto* c = std::get_if<net::Conv>(&op)) {
        auto in = read(c->input);
        if (!in) return std::unexpected(in.error());
        return convolve(std::span(&*in, 1), filter_of(*c, c->weights, c->kernel), out, scratch);
    }
    if (const auto* j = std::get_if<net::JoinConv>(&op)) {
        auto first = read(j->input);
        if (!first) return std::unexpected(first.error());
        auto second = read(j->second);
        if (!second) return std::unexpected(second.error());
        // The order sets which weights meet which channels; swapping the two would give wrong
        // results without an error when the channel counts still fit.
        const Source both[] = {*first, *second};
        return convolve(both, filter_of(*j, j->weights, j->kernel), out, scratch);
    }
    if (const auto* u = std::get_if<net::Up>(&op)) {
        // The re-laid weights are indexed by op, so the entry at i belongs to this very layer.
        if (i >= plan.up.size() || plan.up[i].empty()) return std::unexpected(bad("missing up weights"));
        auto in = read(u->input);
        if (!in) return std::unexpected(in.error());
        return up(*in, filter_of(*u, plan.up[i], 2), out, scratch);
    }
    if (const auto* p = std::get_if<net::Pool>(&op)) {
        auto in = read(p->input);
        if (!in) return std::unexpected(in.error());
        return pool(*in, out);
    }
    // Whatever is left must be a Shuffle: std::get throws for another kind, so a new op kind needs
    // its own branch above.
    auto in = read(std::get<net::Shuffle>(op).input);
    if (!in) return std::unexpected(in.error());
    return shuffle(*in, out);
}

std::expected<void, net::NetError> execute(const Plan& plan, Workspace& ws, bool profile,
                                           const NetRunnerSeam::LayerObserver* observer) {
    for (std::size_t i = 0; i < plan.net.ops.size(); ++i) {
        const auto start = Clock::now();
        // Tensor 0 is the tile and op i writes tensor i + 1, so a plan of 10 ops needs 11 tensors.
        if (i + 1 >= plan.tensors.size()) return std::unexpected(bad("missing output tensor"));
        const Tensor& t = plan.tensors[i + 1];
        if (t.buffer >= ws.buffers.size()) return std::unexpected(bad("missing output buffer"));
        const std::size_t n = t.channels * t.side * t.side;
        if (ws.buffers[t.buffer].size() < n) return std::unexpected(bad("short output buffer"));
        const std::span<float> out = std::span(ws.buffers[t.buffer]).first(n);
        if (auto r = layer(plan, ws, i, out, t.buffer); !r) return r;
        // Checking after each layer stops the run at the first bad one, before pooling could drop
        // a NaN.
        if (!all_finite(out)) return std::unexpected(bad("the model produced non-finite values"));
        // The observer must run now, since a later layer may reuse this buffer.
        if (observer) (*observer)(i, t, out);
        if (profile) {
            // The time includes the finite check and the observer, not just the layer.
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::fprintf(stderr, "[denoise-cpu] layer %zu: %zux%zux%zu %.2f ms\n", i, t.channels, t.side, t.side, ms);
        }
    }
    return {};
}

std::expected<std::vector<float>, Error> run_tile(const Plan& plan, WorkspacePool& pool, std::span<const float> tile,
                                                  const NetRunnerSeam::LayerObserver* observer) {
    const auto as_run = [](const net::NetError& e) { return std::unexpected(Error::run(e.message())); };
    if (plan.tensors.empty()) return as_run(bad("missing input shape"));
    const Tensor& input = plan.tensors.front();
    auto expected = count(input.channels, input.side);
    if (!expected) return as_run(expected.error());
    // A bad tile is turned away before a workspace is taken, and with a plain message rather than
    // a run error.
    if (tile.size() != *expected || !all_finite(tile))
        return std::unexpected(Error::message("the tile has the wrong size or non-finite values"));

    // Declared before any step that can fail with a workspace in hand, so each return below gives
    // it back.
    Lease lease(pool);
    auto ws = lease.take(plan);
    if (!ws) return as_run(ws.error());
    if ((*ws)->buffers.empty() || (*ws)->buffers[input.buffer].size() < tile.size()) return as_run(bad("missing input buffer"));
    std::copy(tile.begin(), tile.end(), (*ws)->buffers[input.buffer].begin());
    // Only the variable's presence counts, so even an empty value turns the timings on. It is
    // looked up again for every tile.
    const bool profile = std::getenv("ZORVA_PROFILE") != nullptr;
    if (auto r = execute(plan, **ws, profile, observer); !r) return as_run(r.error());

    const Tensor& last = plan.tensors.back();
    if (last.buffer >= (*ws)->buffers.size()) return as_run(bad("missing result"));
    const std::span<const float> values = (*ws)->buffers[last.buffer];
    const std::size_t n = last.channels * last.side * last.side;
    if (values.size() < n) return as_run(bad("no output"));
    // The caller needs its own copy, because the workspace goes back to the shelf on return and
    // the next run overwrites it.
    auto result = zeros(n);
    if (!result) return as_run(result.error());
    std::copy_n(values.begin(), n, result->begin());
    return std::move(*result);
}

}  // namespace

std::expected<Workspace, net::NetError> workspace(const Plan& plan) {
    Workspace ws;
    try {
        // Reserving all slots up front means the push_back calls below never reallocate, so this
        // is the one place where the list itself can run out of memory.
        ws.buffers.reserve(plan.buffers.size());
    } catch (const std::bad_alloc&) {
        return std::unexpected(bad("not enough memory for a denoise tile"));
    }
    for (const std::size_t size : plan.buffers) {
        auto b = zeros(size);
        if (!b) return std::unexpected(b.error());
        ws.buffers.push_back(std::move(*b));
    }
    auto im2col = zeros(plan.im2col);
    if (!im2col) return std::unexpected(im2col.error());
    auto product = zeros(plan.product);
    if (!product) return std::unexpected(product.error());
    ws.im2col = std::move(*im2col);
    ws.product = std::move(*product);
    return ws;
}

std::expected<std::vector<float>, Error> NetRunner::run(std::span<const float> tile) const {
    // Overlapping calls share the plan, which is only read, while each holds a workspace of its
    // own.
    return run_tile(*plan_, *pool_, tile, nullptr);
}

std::expected<std::vector<float>, Error> NetRunnerSeam::run(const NetRunner& runner, std::span<const float> tile,
                                                            const LayerObserver& observer) {
    // Takes the same path as the ordinary run, so an observer sees the values a real tile
    // produces.
    return run_tile(*runner.plan_, *runner.pool_, tile, &observer);
}

std::size_t NetRunnerSeam::idle_workspaces(const NetRunner& runner) {
    // The lock is needed because running tiles change the shelf; the count may be out of date once
    // it is released.
    const std::lock_guard lock(runner.pool_->mutex);
    return runner.pool_->idle.size();
}

}  // namespace zorva::denoise::cpu
