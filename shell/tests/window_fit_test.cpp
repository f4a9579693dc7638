/*
 * Tests fitWindow, which takes a wanted size, a minimum, a menu bar height and the screen's work
 * area, and returns the window and minimum sizes to use. With room, the height grows by the bar
 * (900 to 925). On a smaller work area the window takes the whole area. The minimum shrinks to
 * fit: 1024x600 gives 1024x575, the area less the 25-pixel bar. A 0x0 work area means no limit.
 */
#include "core/window_fit.h"

#include <gtest/gtest.h>

namespace quillary {
namespace {

struct Case {
    const char* screen;
    Size workArea;
    Size window, minimum;
};

// A 1440x900 document with a 1100x700 minimum under a 25-pixel menu bar.
TEST(WindowFit, StaysWithinTheWorkArea) {
    const Case cases[] = {
        {"room for all", {1920, 1050}, {1440, 925}, {1100, 700}},
        {"1440x900, no panels", {1440, 900}, {1440, 900}, {1100, 700}},
        {"1440x900 under a 27-pixel panel", {1440, 873}, {1440, 873}, {1100, 700}},
        {"1366x768 under a panel", {1366, 741}, {1366, 741}, {1100, 700}},
        {"smaller than the minimum", {1024, 600}, {1024, 600}, {1024, 575}},
        {"no work area told", {0, 0}, {1440, 925}, {1100, 700}},
    };
    for (const Case& c : cases) {
        WindowFit fit = fitWindow({1440, 900}, {1100, 700}, 25, c.workArea);
        EXPECT_EQ(fit.window.width, c.window.width) << c.screen;
        EXPECT_EQ(fit.window.height, c.window.height) << c.screen;
        EXPECT_EQ(fit.minimum.width, c.minimum.width) << c.screen;
        EXPECT_EQ(fit.minimum.height, c.minimum.height) << c.screen;
        // A zero width means no work area was given, so there is no bound to check.
        if (c.workArea.width > 0) {
            EXPECT_LE(fit.window.width, c.workArea.width) << c.screen;
            EXPECT_LE(fit.window.height, c.workArea.height) << c.screen;
        }
    }
}

}  // namespace
}  // namespace quillary
