#pragma once
// The working memory of one tile run, and the runner's shelf of idle ones.

#include <cstddef>
#include <expected>
#include <mutex>
#include <vector>

#include "zorva/denoise/cpu/net_runner.h"

namespace zorva::denoise::cpu {

struct Workspace {
    std::vector<std::vector<float>> buffers;  // one per planned buffer, of its planned size
    std::vector<float> im2col;
    std::vector<float> product;
};

// At most one idle workspace is kept between tiles; the lock is held only to take or put one.
struct WorkspacePool {
    WorkspacePool() { idle.reserve(1); }  // so putting one back never allocates
    std::mutex mutex;
    std::vector<Workspace> idle;
};

// A zero-filled workspace for the plan, or the memory error; nothing partial is kept.
std::expected<Workspace, net::NetError> workspace(const Plan& plan);

}  // namespace zorva::denoise::cpu
