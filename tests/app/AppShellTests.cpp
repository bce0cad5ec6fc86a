#include "app/AppWindow.h"

#include <gtest/gtest.h>

TEST (AppShell, placeholder) { EXPECT_EQ (lab::makeAppTitle ("1.0"), "ZOLV Tool v1.0"); }
