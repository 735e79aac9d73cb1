// Reads one JSON text through each input a record may come from: the text itself, a
// JSON value parsed from it, and buffered content parsed from it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zorva/json/json.h"

namespace zorva_test {

template <class T>
struct ThreeReads {
    zorva::json::Result<T> text, value, content;
};

template <class T>
ThreeReads<T> read_three_ways(const std::string& text) {
    auto value = zorva::json::parse_value(text);
    auto content = zorva::json::parse_content(text);
    EXPECT_TRUE(value) << text;
    EXPECT_TRUE(content) << text;
    if (!value || !content) return {zorva::json::from_text<T>(text), zorva::json::fail("unparsed"), zorva::json::fail("unparsed")};
    return {zorva::json::from_text<T>(text), zorva::json::from_value<T>(*value), zorva::json::from_content<T>(*content)};
}

// The error message, or "" when the read succeeded.
template <class T>
std::string error_of(const zorva::json::Result<T>& r) {
    return r ? std::string() : r.error().message();
}

}  // namespace zorva_test
