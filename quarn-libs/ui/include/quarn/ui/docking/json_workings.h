/*
 * Writes dock nodes, placements and actions as JSON objects with one member named after the
 * variant's alternative, and reads them back. Writers pick the name by the alternative's index;
 * readers find the name's index and make that alternative in the output before filling it. All
 * three readers go through `read_one_member`, which checks the object's shape and hands the
 * member's value to a callback. A split's children come back to the node codec through the `Owned`
 * codec, so a tree is handled by recursion. A failed read can leave the output changed, so callers
 * must drop it on error.
 */
#pragma once
// The workings of the dock's JSON codecs (json.h), for the unit that instantiates them.

#include <span>
#include <string_view>

#include "quarn/ui/docking/json.h"
#include "zorva/json/record_codec.h"

namespace quarn::ui::docking::json_detail {

using zorva::json::Error;
using zorva::json::Kind;
using zorva::json::Result;
using zorva::json::Source;

// Serves both an empty object and one with a second member.
inline Error not_single_member(std::string_view what) {
    return Error(std::string("invalid value: expected ") + std::string(what) + " as an object of exactly one member");
}

// Reads an object of exactly one member whose name is one of `names`; `read(index, value)`
// reads the member's value.
template <class ReadMember>
Result<void> read_one_member(Source& s, std::string_view what, std::span<const std::string_view> names,
                             ReadMember&& read) {
    // The kind is checked before the walk so that a string or an array is reported as the wrong
    // type, with `what` as the expected form.
    auto kind = s.kind();
    if (!kind) return zorva::json::fail(kind.error());
    if (*kind != Kind::Object) return zorva::json::fail(zorva::json::invalid_type(s.found(), what));
    std::size_t members = 0;
    auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
        // Counted before the name is looked up, so a second member is refused whatever its name.
        // By then the first has already been read into the caller's output:
        // `{"Tabs":{...},"Stack":{...}}` fails with the tabs in place.
        if (++members > 1) return zorva::json::fail(not_single_member(what));
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == key) return read(i, value);
        return zorva::json::fail(zorva::json::unknown_variant(key, names));
    });
    if (!r) return r;
    // `{}` never runs the callback, so without this check it would succeed and leave the output as
    // it was.
    if (members == 0) return zorva::json::fail(not_single_member(what));
    return {};
}

// A variant's data that must be an object (the positional form does not apply to it).
template <class T>
Result<void> read_object(Source& s, T& out, std::string_view what) {
    // Refuses an array before the record codec sees it: `{"Close":["a"]}` is an error,
    // `{"Close":{"panel":"a"}}` is read.
    auto kind = s.kind();
    if (!kind) return zorva::json::fail(kind.error());
    if (*kind != Kind::Object) return zorva::json::fail(zorva::json::invalid_type(s.found(), what));
    return zorva::json::Codec<T>::read(s, out);
}

// Read in place, into the alternative made in `out`.
template <class T, class Variant>
Result<void> read_alternative(Source& s, Variant& out, std::string_view what) {
    // `emplace` destroys what `out` held, then the fields are read into a default-made `T`. It
    // needs `T` to occur exactly once among the variant's alternatives.
    return read_object(s, out.template emplace<T>(), what);
}

// Must keep the order of the alternatives in `Node::value`: the writer indexes this list with
// `value.index()`, and the reader's cases count on the same positions.
inline constexpr std::string_view NODE_NAMES[] = {"Tabs", "Stack", "Split"};
// Same order and same count as the alternatives of `Action::value`. A name beyond the last
// alternative would match nothing in the reader's fold and give success with no action read.
inline constexpr std::string_view ACTION_NAMES[] = {"Move",         "Float",       "Close",        "Activate",
                                                    "Open",         "OpenAt",      "MoveFloating", "ResizeSplit",
                                                    "SetStackOpen", "ResizeStack"};

}  // namespace quarn::ui::docking::json_detail

namespace zorva::json {

template <class P>
void Codec<quarn::ui::docking::model::Node<P>>::write(Writer& w, const quarn::ui::docking::model::Node<P>& v) {
    using namespace quarn::ui::docking;
    w.begin_object();
    w.key(json_detail::NODE_NAMES[v.value.index()]);
    // The body is an object inside the member, so each node takes two levels of nesting:
    // `{"Tabs":{"panels":["a"],"active":0}}`. `LAYOUT_JSON_DEPTH` counts on this.
    std::visit([&]<class T>(const T& body) { Codec<T>::write(w, body); }, v.value);
    w.end_object();
}

template <class P>
Result<void> Codec<quarn::ui::docking::model::Node<P>>::read(Source& s, quarn::ui::docking::model::Node<P>& out) {
    using namespace quarn::ui::docking;
    return json_detail::read_one_member(s, "a docking node", json_detail::NODE_NAMES,
                                        [&](std::size_t i, Source& value) -> Result<void> {
                                            // `i` is a position in `NODE_NAMES`, and unknown names
                                            // never get here, so the default case is index 2,
                                            // "Split".
                                            switch (i) {
                                                case 0:
                                                    return json_detail::read_alternative<model::Tabs<P>>(
                                                        value, out.value, "Tabs as an object");
                                                case 1:
                                                    return json_detail::read_alternative<model::Stack<P>>(
                                                        value, out.value, "Stack as an object");
                                                default:
                                                    return json_detail::read_alternative<model::Split<P>>(
                                                        value, out.value, "Split as an object");
                                            }
                                        });
}

template <class P>
void Codec<quarn::ui::docking::model::Owned<quarn::ui::docking::model::Node<P>>>::write(
    Writer& w, const quarn::ui::docking::model::Owned<quarn::ui::docking::model::Node<P>>& v) {
    // Ownership leaves no trace in the text: a child is written just like a root node.
    Codec<quarn::ui::docking::model::Node<P>>::write(w, *v);
}

template <class P>
Result<void> Codec<quarn::ui::docking::model::Owned<quarn::ui::docking::model::Node<P>>>::read(
    Source& s, quarn::ui::docking::model::Owned<quarn::ui::docking::model::Node<P>>& out) {
    // Fills the node that the default-made split already holds. Reading recurses once per tree
    // level, so its depth follows the nesting of the text.
    return Codec<quarn::ui::docking::model::Node<P>>::read(s, *out);
}

template <class P>
void Codec<quarn::ui::docking::model::Placement<P>>::write(Writer& w,
                                                           const quarn::ui::docking::model::Placement<P>& v) {
    using namespace quarn::ui::docking::model;
    w.begin_object();
    if (const TabPlacement<P>* tab = v.as_tab()) {
        w.key("Tab");
        Codec<TabPlacement<P>>::write(w, *tab);
    } else {
        w.key("Split");
        // `value` has two alternatives, so `as_split` is not null once `as_tab` was. A zone is
        // written as its bare name, as in `{"Split":"Left"}`, while a tab placement is an object.
        Codec<Zone>::write(w, *v.as_split());
    }
    w.end_object();
}

template <class P>
Result<void> Codec<quarn::ui::docking::model::Placement<P>>::read(Source& s,
                                                                  quarn::ui::docking::model::Placement<P>& out) {
    using namespace quarn::ui::docking;
    static constexpr std::string_view names[] = {"Tab", "Split"};
    return json_detail::read_one_member(s, "a placement", names, [&](std::size_t i, Source& value) -> Result<void> {
        if (i == 0) return json_detail::read_alternative<model::TabPlacement<P>>(value, out.value, "Tab as an object");
        // A zone is a name and not an object, so it bypasses `read_object`. It is read into a
        // local first, so a bad name leaves `out` untouched, unlike a failed "Tab".
        model::Zone zone{};
        if (auto r = Codec<model::Zone>::read(value, zone); !r) return r;
        out.value = zone;
        return {};
    });
}

template <class P>
void Codec<quarn::ui::docking::model::Action<P>>::write(Writer& w, const quarn::ui::docking::model::Action<P>& v) {
    using namespace quarn::ui::docking;
    w.begin_object();
    w.key(json_detail::ACTION_NAMES[v.value.index()]);
    std::visit([&]<class T>(const T& body) { Codec<T>::write(w, body); }, v.value);
    w.end_object();
}

template <class P>
Result<void> Codec<quarn::ui::docking::model::Action<P>>::read(Source& s, quarn::ui::docking::model::Action<P>& out) {
    using namespace quarn::ui::docking;
    using Variant = decltype(out.value);
    return json_detail::read_one_member(
        s, "a docking action", json_detail::ACTION_NAMES, [&](std::size_t i, Source& value) -> Result<void> {
            // Turns the runtime index into a compile-time alternative. For "Close", `i` is 2: the
            // terms for 0 and 1 are false, the term for 2 reads an `actions::Close`, and its
            // `true` ends the fold. That `true` stands even when the read fails, since the error
            // is kept in `r`.
            return [&]<std::size_t... I>(std::index_sequence<I...>) {
                Result<void> r;
                ((i == I ? (r = json_detail::read_alternative<std::variant_alternative_t<I, Variant>>(
                                value, out.value, "the action's fields as an object"),
                            true)
                         : false) ||
                 ...);
                return r;
            }(std::make_index_sequence<std::variant_size_v<Variant>>{});
        });
}

}  // namespace zorva::json
