// Blank nodes: a property written as <exif:Flash rdf:nodeID="f"/> whose value is the
// top-level rdf:Description (or container) with rdf:nodeID="f", as some RDF serialisers
// write structures and arrays. The value is copied under the property, and the node it came
// from is no longer read as a description of the photo.

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "zorva/meta/xmp_tree.h"

namespace zorva::meta::xmp {

namespace {

using Named = std::map<std::string, Node, std::less<>>;

bool is_container(const Node& n) { return n.name == "rdf:Seq" || n.name == "rdf:Bag" || n.name == "rdf:Alt"; }

// A blank node as it stands in place of a property's content: a description that only
// wraps a container stands for the container.
const Node& content(const Node& blank) {
    if (blank.name == "rdf:Description" && blank.children.size() == 1 && is_container(blank.children.front()) &&
        std::none_of(blank.attrs.begin(), blank.attrs.end(), [](const auto& a) { return !is_rdf_meta_attr(a.first); })) {
        return blank.children.front();
    }
    return blank;
}

// The top-level nodes that carry an rdf:nodeID (the first of each id counts).
void collect(const Node& node, Named& out, std::size_t depth) {
    for (const Node& c : node.children) {
        if (c.name == "rdf:Description" || is_container(c)) {
            if (const std::string* id = c.attr("rdf:nodeID")) out.try_emplace(*id, c);
        } else if (depth < 3) {  // through x:xmpmeta and rdf:RDF
            collect(c, out, depth + 1);
        }
    }
}

struct Resolver {
    const Named& named;
    std::set<std::string, std::less<>> used;
    std::vector<std::string_view> active;  // ids being copied, against cycles
    std::size_t budget = MAX_ELEMENTS;     // nodes a packet may gain

    void resolve(Node& node, std::size_t depth) {
        if (depth > MAX_DEPTH) return;
        const std::string* id = node.attr("rdf:nodeID");
        if (id && node.children.empty() && node.name != "rdf:Description" && !is_container(node)) {
            const auto it = named.find(*id);
            if (it != named.end() && std::find(active.begin(), active.end(), it->first) == active.end()) {
                const Node& value = content(it->second);
                const std::size_t size = count(value);
                if (size <= budget) {
                    budget -= size;
                    used.insert(it->first);
                    node.children.push_back(value);
                    active.push_back(it->first);
                    resolve(node.children.back(), depth + 1);
                    active.pop_back();
                    return;
                }
            }
        }
        for (Node& c : node.children) resolve(c, depth + 1);
    }

    static std::size_t count(const Node& n) {
        std::size_t total = 1;
        for (const Node& c : n.children) total += count(c);
        return total;
    }
};

// Takes the referenced top-level nodes out, so that they are not read as descriptions.
void drop_used(Node& node, const std::set<std::string, std::less<>>& used, std::size_t depth) {
    std::erase_if(node.children, [&](const Node& c) {
        const std::string* id = c.attr("rdf:nodeID");
        return (c.name == "rdf:Description" || is_container(c)) && id && used.contains(*id);
    });
    if (depth < 3) {
        for (Node& c : node.children) drop_used(c, used, depth + 1);
    }
}

}  // namespace

void resolve_node_ids(Node& root) {
    Named named;
    collect(root, named, 0);
    if (named.empty()) return;
    Resolver r{named, {}, {}};
    r.resolve(root, 0);
    if (!r.used.empty()) drop_used(root, r.used, 0);
}

}  // namespace zorva::meta::xmp
