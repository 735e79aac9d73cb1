/*
 * Copies a whole value out of any source into a tree, either buffered content or a JSON value. One
 * recursive template does the walk, and the two public functions supply how to make containers and
 * how to add children. Errors from a source or a nested child travel back through the visitor's
 * result, so the walk stops at the first one and the part built so far is dropped.
 */
#include "source_walk.h"

#include <nlohmann/json.hpp>

namespace zorva::json::detail {

namespace {

// Builds a tree of `Node` from a source; `Leaf` makes scalars, `push`/`insert` grow containers.
template <class Node, class MakeArray, class MakeObject, class Append, class Insert>
Result<Node> walk(Source& s, MakeArray make_array, MakeObject make_object, Append append, Insert insert) {
    // The kind must be asked before any getter: sources decode or check the value there, and the
    // getters rely on it.
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    switch (*kind) {
        case Kind::Null: {
            if (auto r = s.get_null(); !r) return fail(r.error());
            return Node(nullptr);
        }
        case Kind::Bool: {
            auto b = s.get_bool();
            if (!b) return fail(b.error());
            return Node(*b);
        }
        case Kind::Unsigned: {
            auto u = s.get_u64();
            if (!u) return fail(u.error());
            return Node(*u);
        }
        case Kind::Signed: {
            auto i = s.get_i64();
            if (!i) return fail(i.error());
            return Node(*i);
        }
        case Kind::Float: {
            auto f = s.get_f64();
            if (!f) return fail(f.error());
            return Node(*f);
        }
        case Kind::String: {
            auto str = s.get_string();
            if (!str) return fail(str.error());
            // The source only lends a view, so the string is copied into the tree.
            return Node(std::string(*str));
        }
        case Kind::Array: {
            Node node = make_array();
            // The container is filled from inside the visitor, which holds `node` by reference. A
            // child's error is returned from the visitor to end the iteration and comes out again
            // as `r`.
            auto r = s.for_each_element([&](std::size_t, Source& e) -> Result<void> {
                auto child = walk<Node>(e, make_array, make_object, append, insert);
                if (!child) return fail(child.error());
                append(node, std::move(*child));
                return {};
            });
            if (!r) return fail(r.error());
            return node;
        }
        case Kind::Object: {
            Node node = make_object();
            auto r = s.for_each_field([&](std::string_view key, Source& e) -> Result<void> {
                auto child = walk<Node>(e, make_array, make_object, append, insert);
                if (!child) return fail(child.error());
                insert(node, key, std::move(*child));
                return {};
            });
            if (!r) return fail(r.error());
            return node;
        }
    }
    // Reached only if a kind has no case above, as each case returns.
    return Node(nullptr);
}

// Content has no constructor from nullptr; this wrapper gives it the same shape as json.
struct ContentNode {
    Content c;
    // Leaves the content default-constructed, which is its null.
    ContentNode(std::nullptr_t) {}
    template <class T>
    ContentNode(T v) : c{std::move(v)} {}
};

}  // namespace

Result<Content> walk_content(Source& s) {
    auto node = walk<ContentNode>(
        s, [] { return ContentNode(ContentArray{}); }, [] { return ContentNode(ContentObject{}); },
        [](ContentNode& n, ContentNode child) { std::get<ContentArray>(n.c.value).push_back(std::move(child.c)); },
        [](ContentNode& n, std::string_view key, ContentNode child) {
            // Fields are appended, not looked up, so a repeated key stays in the content as often
            // as it occurs: {"a":1,"a":2} keeps both fields here, while walk_value leaves only 2.
            std::get<ContentObject>(n.c.value).emplace_back(std::string(key), std::move(child.c));
        });
    if (!node) return fail(node.error());
    // Only the content is handed out; the wrapper exists just for the walk.
    return std::move(node->c);
}

Result<nlohmann::json> walk_value(Source& s) {
    return walk<nlohmann::json>(
        s, [] { return nlohmann::json::array(); }, [] { return nlohmann::json::object(); },
        [](nlohmann::json& n, nlohmann::json child) { n.push_back(std::move(child)); },
        // A repeated key keeps its last value.
        [](nlohmann::json& n, std::string_view key, nlohmann::json child) { n[std::string(key)] = std::move(child); });
}

}  // namespace zorva::json::detail
