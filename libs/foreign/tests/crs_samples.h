#pragma once
// Camera Raw property maps and XMP value trees written out in tests.

#include <initializer_list>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/meta/xmp.h"
#include "zorva/meta/xmp_tree.h"

namespace crs_samples {

using zorva::meta::xmp::PropertyMap;
using zorva::meta::xmp::ValueMap;
using zorva::meta::xmp::XmpValue;

// One text per property.
inline PropertyMap props(std::initializer_list<std::pair<std::string, std::string>> rows) {
    PropertyMap out;
    for (const auto& [name, value] : rows) out[name].push_back(value);
    return out;
}

inline XmpValue text(std::string t) { return XmpValue(std::move(t)); }
inline XmpValue list(std::initializer_list<XmpValue> items) { return XmpValue(XmpValue::Array(items)); }
inline XmpValue fields(std::initializer_list<std::pair<const std::string, XmpValue>> f) {
    return XmpValue(XmpValue::Struct(f));
}

// A packet in Camera Raw's own style: the properties as attributes of one description, `body`
// inside it; the crs namespace under the prefix `prefix`.
inline std::string packet(const std::string& attributes, const std::string& body = "",
                          const std::string& prefix = "crs") {
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
           R"(<rdf:Description rdf:about="" xmlns:)" +
           prefix + R"(="http://ns.adobe.com/camera-raw-settings/1.0/" xmlns:xmp="http://ns.adobe.com/xap/1.0/" )" +
           attributes + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

inline zorva::meta::xmp::XmpData parsed(const std::string& text) {
    auto p = zorva::meta::xmp::parse_xmp(text);
    EXPECT_TRUE(p) << (p ? "" : p.error().message());
    return p ? std::move(*p) : zorva::meta::xmp::XmpData{};
}

// The member at a dotted key, or null.
inline nlohmann::json at(const nlohmann::json& doc, const std::string& dotted) {
    const nlohmann::json* v = &doc;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = dotted.find('.', start);
        const std::string key = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!v->is_object() || !v->contains(key)) return nullptr;
        v = &(*v)[key];
        if (dot == std::string::npos) return *v;
        start = dot + 1;
    }
}

}  // namespace crs_samples
