// A record written in the compact and in the indented text form reads back equal.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva_test {

template <class T>
void expect_reads_back(const T& record) {
    for (const std::string& text : {zorva::json::to_text(record), zorva::json::to_pretty_text(record)}) {
        const auto back = zorva::json::from_text<T>(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, record) << text;
    }
}

}  // namespace zorva_test
