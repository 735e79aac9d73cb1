// libFuzzer target over the zip reader: any bytes give members or a failure with a text, never
// a crash; what an archive gives stays within its budgets, with or without a list of skipped
// members, and the import's budget only ever shrinks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "zorva/foreign/zip.h"

namespace {

namespace fx = zorva::foreign;

void check(bool ok) {
    if (!ok) std::abort();
}

// Small budgets, so that a few bytes can reach the limits.
constexpr fx::ZipLimits SMALL{1 << 16, 1 << 18};

void check_members(const std::vector<fx::ZipMember>& members) {
    std::size_t total = 0;
    for (const auto& m : members) {
        check(m.bytes.size() <= SMALL.member);
        check(!m.name.empty() && !m.name.ends_with('/'));
        total += m.bytes.size();
    }
    check(total <= SMALL.total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto members = fx::read_zip(all, SMALL);
    if (members)
        check_members(*members);
    else
        check(!members.error().message.empty());

    std::vector<fx::ZipSkipped> skipped;
    fx::ZipBudget budget{1 << 17};
    fx::ZipRead how{SMALL, &budget, &skipped, nullptr};
    const auto listed = fx::read_zip(all, how);
    check(budget.left <= (1u << 17));
    if (listed) {
        check_members(*listed);
        for (const auto& s : skipped) check(!s.reason.empty());
    } else {
        check(!listed.error().message.empty());
    }
    return 0;
}
