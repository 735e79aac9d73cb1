/*
 * Writes a split size as an object of one member, named after its kind and holding the number, and
 * reads it back through the same name table. The docking model's codecs are instantiated here for
 * string ids.
 */
#include "quarn/ui/docking/json_workings.h"

namespace zorva::json {

using quarn::ui::layout::geometry::SizeKind;
using quarn::ui::layout::geometry::SplitSize;

namespace {

// Indexed by the numeric value of SizeKind when writing and cast back to it when reading, so the
// order must follow the enum's.
constexpr std::string_view SIZE_NAMES[] = {"Ratio", "FixedFirst", "FixedSecond"};

}  // namespace

void Codec<SplitSize>::write(Writer& w, const SplitSize& v) {
    w.begin_object();
    w.key(SIZE_NAMES[static_cast<std::size_t>(v.kind)]);
    w.f32(v.value);
    w.end_object();
}

Result<void> Codec<SplitSize>::read(Source& s, SplitSize& out) {
    return quarn::ui::docking::json_detail::read_one_member(
        s, "a split size", SIZE_NAMES, [&](std::size_t i, Source& value) -> Result<void> {
            // The kind is set before the number is read, so `out` may already have changed when
            // that read fails.
            out.kind = static_cast<SizeKind>(i);
            return Codec<float>::read(value, out.value);
        });
}

#define QUARN_DOCK_CODECS(P)                                                \
    template struct Codec<quarn::ui::docking::model::Node<P>>;              \
    template struct Codec<quarn::ui::docking::model::Placement<P>>;         \
    template struct Codec<quarn::ui::docking::model::Action<P>>;            \
    template struct Codec<quarn::ui::docking::model::Layout<P>>;            \
    template struct Codec<quarn::ui::docking::model::Location<P>>;          \
    template struct Codec<quarn::ui::docking::model::StackEntry<P>>;        \
    template struct Codec<quarn::ui::docking::model::Floating<P>>;
QUARN_DOCK_CODECS(std::string)
#undef QUARN_DOCK_CODECS

}  // namespace zorva::json
