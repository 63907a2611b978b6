#pragma once
// The base of the XvfbRealInput tests: the app on an X server with real input, with or without the
// window manager the run names (ZERVIKON_TEST_WINDOW_MANAGER); skipped elsewhere.
#include "tests/support/RealXInput.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace zv::test {

class RealInputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!x.available())
            GTEST_SKIP() << "no real X input: " << x.unavailableReason().toStdString();
        const QString manager = RealXInput::expectedWindowManager();
        ASSERT_TRUE(x.waitForWindowManager()) << manager.toStdString() << " did not take the screen";
        ASSERT_EQ(x.windowManagerRunning(), !manager.isEmpty()) << "a window manager runs where none was asked for";
    }
    void TearDown() override
    {
        // No button or popup outlives its test.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        x.settle(20);
    }

    RealXInput x;
};

} // namespace zv::test
