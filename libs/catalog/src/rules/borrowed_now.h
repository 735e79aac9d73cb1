#pragma once
// The present fixed for the evaluation running on this thread. A scope borrows the
// caller's text and gives the previous one back when it ends.

#include <string_view>

namespace zorva::catalog::rules::detail {

class BorrowedNow {
public:
    explicit BorrowedNow(std::string_view now);
    ~BorrowedNow();
    BorrowedNow(const BorrowedNow&) = delete;
    BorrowedNow& operator=(const BorrowedNow&) = delete;

private:
    std::string_view now_;
    const std::string_view* outer_;
};

// The innermost fixed present on this thread, or null.
const std::string_view* fixed_now();
void set_fixed_now(const std::string_view* now);

}  // namespace zorva::catalog::rules::detail
