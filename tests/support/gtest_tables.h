#pragma once
// GoogleTest's INSTANTIATE_TEST_SUITE_P expands its generator a second time inside the name
// function, in a branch that never runs, only to count the macro's arguments: a table of cases
// written in the macro (its strings, lambdas and their checks) was compiled twice. The same
// macro with the count taken by the preprocessor. Test units see it through their precompiled
// header, after GoogleTest's own.
#include <gtest/gtest.h>

#define ZORVA_GTEST_COUNT_(...) ZORVA_GTEST_COUNT_PICK_(__VA_ARGS__, 3, 2, 1, 0)
#define ZORVA_GTEST_COUNT_PICK_(a, b, c, n, ...) n

#undef INSTANTIATE_TEST_SUITE_P
#define INSTANTIATE_TEST_SUITE_P(prefix, test_suite_name, ...)                                          \
    static ::testing::internal::ParamGenerator<test_suite_name::ParamType>                              \
        gtest_##prefix##test_suite_name##_EvalGenerator_() {                                            \
        return GTEST_EXPAND_(GTEST_GET_FIRST_(__VA_ARGS__, DUMMY_PARAM_));                              \
    }                                                                                                   \
    static ::std::string gtest_##prefix##test_suite_name##_EvalGenerateName_(                           \
        const ::testing::TestParamInfo<test_suite_name::ParamType>& info) {                             \
        static_assert(ZORVA_GTEST_COUNT_(__VA_ARGS__) <= 2, "Too Many Args!");                          \
        if (::testing::internal::AlwaysFalse()) {                                                       \
            ::testing::internal::TestNotEmpty(GTEST_EXPAND_(GTEST_GET_SECOND_(                          \
                __VA_ARGS__, ::testing::internal::DefaultParamName<test_suite_name::ParamType>,         \
                DUMMY_PARAM_)));                                                                        \
        }                                                                                               \
        return ((GTEST_EXPAND_(GTEST_GET_SECOND_(                                                       \
            __VA_ARGS__, ::testing::internal::DefaultParamName<test_suite_name::ParamType>,             \
            DUMMY_PARAM_))))(info);                                                                     \
    }                                                                                                   \
    static int gtest_##prefix##test_suite_name##_dummy_ GTEST_ATTRIBUTE_UNUSED_ =                       \
        ::testing::UnitTest::GetInstance()                                                              \
            ->parameterized_test_registry()                                                             \
            .GetTestSuitePatternHolder<test_suite_name>(                                                \
                GTEST_STRINGIFY_(test_suite_name), ::testing::internal::CodeLocation(__FILE__, __LINE__)) \
            ->AddTestSuiteInstantiation(GTEST_STRINGIFY_(prefix),                                       \
                                        &gtest_##prefix##test_suite_name##_EvalGenerator_,              \
                                        &gtest_##prefix##test_suite_name##_EvalGenerateName_,           \
                                        __FILE__, __LINE__)
