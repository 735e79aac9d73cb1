/*
 * Reads a red-eye entry by position from an array or, for other kinds, through the codec of
 * Fields. Both ways fill a local Fields and out is assigned last, so a failed read leaves it
 * unchanged.
 */
#include "zorva/develop/settings/red_eye.h"

#include <utility>

namespace zorva::json {

Result<void> Codec<develop::settings::RedEye>::read(Source& s, RedEye& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    Fields fields{};
    if (*kind == Kind::Array) {
        // Six elements are enough: the catchlight may be left off the end.
        constexpr std::size_t all = 7;
        constexpr std::size_t needed = 6;
        std::size_t count = 0;
        auto r = s.for_each_element([&](std::size_t i, Source& e) -> Result<void> {
            if (i >= all) return fail(s.array_too_long(all));
            ++count;
            return detail::read_field_at(i, e, fields, std::make_index_sequence<all>{});
        });
        if (!r) return r;
        // Five elements fail with count 5. With six, the seventh field keeps its value from
        // Fields{}, and an eighth is refused above.
        if (count < needed) return fail(invalid_length(count, detail::struct_with_elements("RedEye", all)));
    } else if (auto r = Codec<Fields>::read(s, fields); !r) {
        return r;
    }
    out = fields;
    return {};
}

}  // namespace zorva::json
