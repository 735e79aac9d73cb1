#pragma once
// The JSON forms of layouts, locations and actions, through the record layer: every field
// written (an absent value as null), a variant with data as an object of one member named
// after it, a variant without data as its name. Read with zorva::json::from_text /
// from_content / from_value, written with zorva::json::to_text / to_value.
//
// The codecs are compiled in this library for std::string ids; a program with ids of its
// own includes json_workings.h in one unit and instantiates them there.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "quarn/ui/docking/model.h"
#include "zorva/json/codec.h"
#include "zorva/json/describe.h"
#include "zorva/json/read.h"

namespace quarn::ui::layout::geometry {

constexpr auto json_enum(std::type_identity<SplitAxis>) {
    return std::array{zorva::json::name(SplitAxis::Horizontal, "Horizontal"),
                      zorva::json::name(SplitAxis::Vertical, "Vertical")};
}

}  // namespace quarn::ui::layout::geometry

namespace quarn::ui::docking::model {

namespace json = zorva::json;

constexpr auto json_enum(std::type_identity<Zone>) {
    return std::array{json::name(Zone::Center, "Center"), json::name(Zone::Left, "Left"),
                      json::name(Zone::Right, "Right"), json::name(Zone::Top, "Top"),
                      json::name(Zone::Bottom, "Bottom")};
}

template <class P>
constexpr auto json_record(std::type_identity<StackEntry<P>>) {
    return json::record("StackEntry", json::field("panel", &StackEntry<P>::panel).required(),
                        json::field("open", &StackEntry<P>::open).required(),
                        json::field("height", &StackEntry<P>::height));
}
template <class P>
constexpr auto json_record(std::type_identity<Split<P>>) {
    return json::record("Split", json::field("axis", &Split<P>::axis).required(),
                        json::field("size", &Split<P>::size).required(),
                        json::field("first", &Split<P>::first).required(),
                        json::field("second", &Split<P>::second).required());
}
template <class P>
constexpr auto json_record(std::type_identity<Tabs<P>>) {
    return json::record("Tabs", json::field("panels", &Tabs<P>::panels).required(),
                        json::field("active", &Tabs<P>::active).required());
}
template <class P>
constexpr auto json_record(std::type_identity<Stack<P>>) {
    return json::record("Stack", json::field("entries", &Stack<P>::entries).required());
}
template <class P>
constexpr auto json_record(std::type_identity<Floating<P>>) {
    return json::record("Floating", json::field("panels", &Floating<P>::panels).required(),
                        json::field("active", &Floating<P>::active).required(),
                        json::field("rect", &Floating<P>::rect).required());
}
template <class P>
constexpr auto json_record(std::type_identity<Layout<P>>) {
    return json::record("Layout", json::field("root", &Layout<P>::root),
                        json::field("floating", &Layout<P>::floating).required());
}
template <class P>
constexpr auto json_record(std::type_identity<TabPlacement<P>>) {
    return json::record("Tab", json::field("before", &TabPlacement<P>::before));
}
// In the positional form only "sibling" may be left off.
template <class P>
constexpr auto json_record(std::type_identity<Location<P>>) {
    return json::record("Location", json::field("floating", &Location<P>::floating),
                        json::field("anchor", &Location<P>::anchor),
                        json::field("placement", &Location<P>::placement).required(),
                        json::field("size", &Location<P>::size), json::field("stack", &Location<P>::stack),
                        json::field("sibling", &Location<P>::sibling))
        .positional_minimum(5);
}

namespace actions {

template <class P>
constexpr auto json_record(std::type_identity<Move<P>>) {
    return json::record("Move", json::field("panel", &Move<P>::panel).required(),
                        json::field("anchor", &Move<P>::anchor).required(),
                        json::field("placement", &Move<P>::placement).required());
}
template <class P>
constexpr auto json_record(std::type_identity<Float<P>>) {
    return json::record("Float", json::field("panel", &Float<P>::panel).required(),
                        json::field("rect", &Float<P>::rect).required());
}
template <class P>
constexpr auto json_record(std::type_identity<Close<P>>) {
    return json::record("Close", json::field("panel", &Close<P>::panel).required());
}
template <class P>
constexpr auto json_record(std::type_identity<Activate<P>>) {
    return json::record("Activate", json::field("panel", &Activate<P>::panel).required());
}
template <class P>
constexpr auto json_record(std::type_identity<Open<P>>) {
    return json::record("Open", json::field("panel", &Open<P>::panel).required(),
                        json::field("anchor", &Open<P>::anchor));
}
template <class P>
constexpr auto json_record(std::type_identity<OpenAt<P>>) {
    return json::record("OpenAt", json::field("panel", &OpenAt<P>::panel).required(),
                        json::field("anchor", &OpenAt<P>::anchor).required(),
                        json::field("placement", &OpenAt<P>::placement).required());
}
template <class P>
constexpr auto json_record(std::type_identity<MoveFloating<P>>) {
    return json::record("MoveFloating", json::field("panel", &MoveFloating<P>::panel).required(),
                        json::field("rect", &MoveFloating<P>::rect).required());
}
template <class P>
constexpr auto json_record(std::type_identity<ResizeSplit<P>>) {
    return json::record("ResizeSplit", json::field("path", &ResizeSplit<P>::path).required(),
                        json::field("size", &ResizeSplit<P>::size).required());
}
template <class P>
constexpr auto json_record(std::type_identity<SetStackOpen<P>>) {
    return json::record("SetStackOpen", json::field("panel", &SetStackOpen<P>::panel).required(),
                        json::field("open", &SetStackOpen<P>::open).required());
}
template <class P>
constexpr auto json_record(std::type_identity<ResizeStack<P>>) {
    return json::record("ResizeStack", json::field("panel", &ResizeStack<P>::panel).required(),
                        json::field("height", &ResizeStack<P>::height));
}

}  // namespace actions
}  // namespace quarn::ui::docking::model

// The variants with data: an object of exactly one member named after the variant.
template <>
struct zorva::json::Codec<quarn::ui::layout::geometry::SplitSize> {
    static void write(Writer& w, const quarn::ui::layout::geometry::SplitSize& v);
    static Result<void> read(Source& s, quarn::ui::layout::geometry::SplitSize& out);
};
template <class P>
struct zorva::json::Codec<quarn::ui::docking::model::Node<P>> {
    static void write(Writer& w, const quarn::ui::docking::model::Node<P>& v);
    static Result<void> read(Source& s, quarn::ui::docking::model::Node<P>& out);
};
template <class P>
struct zorva::json::Codec<quarn::ui::docking::model::Owned<quarn::ui::docking::model::Node<P>>> {
    static void write(Writer& w, const quarn::ui::docking::model::Owned<quarn::ui::docking::model::Node<P>>& v);
    static Result<void> read(Source& s, quarn::ui::docking::model::Owned<quarn::ui::docking::model::Node<P>>& out);
};
template <class P>
struct zorva::json::Codec<quarn::ui::docking::model::Placement<P>> {
    static void write(Writer& w, const quarn::ui::docking::model::Placement<P>& v);
    static Result<void> read(Source& s, quarn::ui::docking::model::Placement<P>& out);
};
template <class P>
struct zorva::json::Codec<quarn::ui::docking::model::Action<P>> {
    static void write(Writer& w, const quarn::ui::docking::model::Action<P>& v);
    static Result<void> read(Source& s, quarn::ui::docking::model::Action<P>& out);
};

namespace quarn::ui::docking::model {

// The JSON nesting a valid layout reaches: two levels a node, a stack entry's object below
// the deepest node, the layout's own object; beyond the record layer's MAX_DEPTH.
inline constexpr int LAYOUT_JSON_DEPTH = 2 * static_cast<int>(MAX_DEPTH) + 3;

namespace detail {

// What from_dock_text answers, read through the record layer alone; TEXT_PADDING readable
// bytes follow `padded_text`.
template <zorva::json::Encodable T>
zorva::json::Result<T> from_dock_text_by_records(std::string_view padded_text) {
    zorva::json::TextReader reader;
    // A root that starts this much lower may nest that much deeper.
    const zorva::json::TextSpan span{padded_text, 1 - (LAYOUT_JSON_DEPTH - zorva::json::MAX_DEPTH)};
    T out{};
    auto r = reader.read(span, [&](zorva::json::Source& s) { return zorva::json::Codec<T>::read(s, out); });
    if (!r) return zorva::json::fail(std::move(r.error()));
    return out;
}

// The layout of text in the form the writer gives (objects with every member once, strings
// without escapes), read in one pass without the record layer's per-value calls: a layout at
// the limits reads well within a frame. None for any other text, valid or not, which the
// record layer then reads.
std::optional<Layout<std::string>> layout_in_written_form(std::string_view text);

}  // namespace detail

// A layout, location or action read from JSON text with that allowance, repeated members
// refused as zorva::json::from_text does.
template <zorva::json::Encodable T>
zorva::json::Result<T> from_dock_text(std::string_view text) {
    if constexpr (std::is_same_v<T, Layout<std::string>>)
        if (auto quick = detail::layout_in_written_form(text)) return std::move(*quick);
    // A span is parsed where it stands and may be read past its end: the padding is zeros.
    std::string padded(text);
    padded.append(zorva::json::TEXT_PADDING, '\0');
    return detail::from_dock_text_by_records<T>(std::string_view(padded.data(), text.size()));
}

}  // namespace quarn::ui::docking::model

namespace zorva::json {
#define QUARN_DOCK_CODECS(P)                                                       \
    extern template struct Codec<quarn::ui::docking::model::Node<P>>;              \
    extern template struct Codec<quarn::ui::docking::model::Placement<P>>;         \
    extern template struct Codec<quarn::ui::docking::model::Action<P>>;            \
    extern template struct Codec<quarn::ui::docking::model::Layout<P>>;            \
    extern template struct Codec<quarn::ui::docking::model::Location<P>>;          \
    extern template struct Codec<quarn::ui::docking::model::StackEntry<P>>;        \
    extern template struct Codec<quarn::ui::docking::model::Floating<P>>;
QUARN_DOCK_CODECS(std::string)
#undef QUARN_DOCK_CODECS
}  // namespace zorva::json
