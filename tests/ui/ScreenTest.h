#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace lab::test
{
// A test whose main screens get a fresh home folder, so nothing they read or write there comes
// from, or stays behind for, another test.
class ScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto* previous = std::getenv ("HOME");
        previousHome = previous != nullptr ? previous : "";
        setenv ("HOME", makeTempFolder ("home").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { setenv ("HOME", previousHome.c_str(), 1); }

private:
    std::string previousHome;
};
} // namespace lab::test
