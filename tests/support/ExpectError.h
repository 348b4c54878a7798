#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace Veskor::TestSupport {

// The message of the exception of type E that `f` throws, or "<no error>" when it returns.
// An exception of another type passes through and fails the test.
template <typename E = std::runtime_error, typename F>
std::string ErrorMessageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

// Checks that `f` throws an exception of type E with exactly this message.
template <typename E = std::runtime_error, typename F>
void ExpectError(F&& f, const std::string& message)
{
    EXPECT_EQ(ErrorMessageOf<E>(std::forward<F>(f)), message);
}

}  // namespace Veskor::TestSupport
