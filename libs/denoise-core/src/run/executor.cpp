/*
 * Runs the denoiser's parallel work on the base library's helpers through the Executor interface.
 * One stateless instance is created on first use and lives until the program ends, so callers may
 * keep the reference.
 */
#include "zorva/denoise_core/run/executor.h"

#include "zorva/base/parallel.h"

namespace zorva::denoise_core::run {

namespace {

class PoolExecutor final : public Executor {
public:
    void join(const std::function<void()>& a, const std::function<void()>& b) const override { base::par_invoke(a, b); }
    void each(std::size_t count, const std::function<void(std::size_t)>& task) const override {
        (void)base::par_for(count, task);
    }
    void rows(std::size_t count, const std::function<void(std::size_t)>& row) const override {
        (void)base::par_for(count, row);
    }
};

}  // namespace

const Executor& pool_executor() {
    static const PoolExecutor pool;
    return pool;
}

}  // namespace zorva::denoise_core::run
