#pragma once
// Base fixture: every global back to its start value and the fakes installed, before
// and after each test. The user's state folder (the log's and the support library's
// error log's home) is a fresh temporary folder for each test.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/Fakes.h"

namespace tw::test {

class CoreTest : public ::testing::Test {
protected:
    CoreTest();
    ~CoreTest() override;

    FakePlatform fakes;
    std::string stateHome;  // $XDG_STATE_HOME during the test

private:
    std::optional<std::string> savedStateHome_;
};

// UTF-8 for readable assertion messages.
std::string U8(const std::u16string& text);

}  // namespace tw::test
