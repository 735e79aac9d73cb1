#pragma once
// Reading one JSON text through all three inputs (text, JSON value, buffered content),
// which must agree, and checking that every writer gives the same bytes.

#include <string>

#include <gtest/gtest.h>

#include "zorva/json/json.h"

namespace mask_test {

namespace zj = zorva::json;

inline std::string without_position(std::string message) {
    auto at = message.find(" at line ");
    return at == std::string::npos ? message : message.substr(0, at);
}

// A read whose failures are read again: it may fail differently, never elsewhere.
struct ReadAgain final : zj::ReadContext {
    bool failures_read_again() const override { return true; }
};

template <class T>
zj::Result<T> read_quickly(const std::string& text) {
    T out{};
    ReadAgain context;
    zj::TextReader reader;
    auto r = reader.read(text, [&](zj::Source& s) { return zj::Codec<T>::read(s, out); }, &context);
    if (!r) return zj::fail(r.error());
    return out;
}

// The record read from `text`, or the error message; both inputs in memory must give
// the same outcome as the text reader (a repeated key aside, which a JSON value cannot hold),
// and so must a quick read, up to its error's text.
template <class T>
zj::Result<T> read_three(const std::string& text, bool value_holds_repeats = true) {
    auto from_text = zj::from_text<T>(text);
    auto quick = read_quickly<T>(text);
    EXPECT_EQ(from_text.has_value(), quick.has_value()) << text;
    if (from_text && quick) {
        EXPECT_TRUE(*from_text == *quick) << text;
    }
    auto content = zj::parse_content(text);
    auto value = zj::parse_value(text);
    EXPECT_TRUE(content && value) << text;
    if (!content || !value) return zj::fail("unparsable test text");
    auto from_content = zj::from_content<T>(*content);
    auto from_value = zj::from_value<T>(*value);
    EXPECT_EQ(from_text.has_value(), from_content.has_value()) << text;
    if (value_holds_repeats) {
        EXPECT_EQ(from_text.has_value(), from_value.has_value()) << text;
    }
    if (from_text && from_content) {
        EXPECT_TRUE(*from_text == *from_content) << text;
    }
    if (from_text && from_value) {
        EXPECT_TRUE(*from_text == *from_value) << text;
    }
    // Over-long arrays are worded by each input in its own way; every other error reads alike.
    if (!from_text && !from_content && without_position(from_text.error().message()) != "trailing characters") {
        EXPECT_EQ(without_position(from_text.error().message()), from_content.error().message()) << text;
        if (value_holds_repeats && !from_value) {
            EXPECT_EQ(from_content.error().message(), from_value.error().message()) << text;
        }
    }
    if (!from_content) return zj::fail(from_content.error().message());
    return from_text;
}

// Compact text, and the hashing sink agreeing with it byte for byte.
template <class T>
std::string written(const T& v) {
    std::string text = zj::to_text(v);
    zj::Fnv fnv;
    fnv.write(text);
    EXPECT_EQ(zj::fnv_hash(v), fnv.finish()) << text;
    return text;
}

}  // namespace mask_test
