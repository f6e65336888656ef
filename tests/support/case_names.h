// Tables of named cases: every parameterised test names its cases in words,
// in its test names (case_name) and wherever GoogleTest prints a case
// (PrintTo), so that `ctest -R NAME` finds a case and two builds list the
// same names.
#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// Test names from the name field of a table row.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& row)
{
    return row.param.name;
}

namespace test_support {

template <typename Case>
concept NamedCase = requires(const Case& c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

// A row of a table prints as its name. GoogleTest finds it by the row's
// namespace: a test file brings it there with `using test_support::PrintTo;`.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace test_support
