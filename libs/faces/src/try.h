#pragma once
// Passing a failed step's error on: `ZF_TRY(v, step())` names the result, `ZF_DO(step())`
// keeps none.

#include <expected>
#include <utility>

#define ZF_TRY(var, expr)                                          \
    auto var = (expr);                                             \
    if (!var) return std::unexpected(std::move(var.error()))

#define ZF_DO(expr)                                                \
    do {                                                           \
        auto zf_done_ = (expr);                                    \
        if (!zf_done_) return std::unexpected(std::move(zf_done_.error())); \
    } while (false)
