#pragma once
// Base fixture: every global back to its start value and the fakes installed, before
// and after each test.

#include <gtest/gtest.h>

#include <string>

#include "support/Fakes.h"

namespace tw::test {

class CoreTest : public ::testing::Test {
protected:
    CoreTest();
    ~CoreTest() override;

    FakePlatform fakes;
};

// UTF-8 for readable assertion messages.
std::string U8(const std::u16string& text);

}  // namespace tw::test
