#pragma once
// The first exception of the pieces of a parallel run, kept to be rethrown in its caller.

#include <exception>
#include <mutex>

namespace zorva::base::detail {

class FirstException {
public:
    void capture(std::exception_ptr e) noexcept {
        std::lock_guard lock(mutex_);
        if (!first_) first_ = std::move(e);
    }
    void rethrow_if_any() {
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr first_;
};

}  // namespace zorva::base::detail
