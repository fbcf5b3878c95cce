// Every test starts from a known state of the X display it shares with the
// others (DISPLAY, when there is one): no key or button held down, no window
// of an earlier test still shown, the pointer parked at the screen's centre
// and settled (tests/desktop_session.h, resetInput).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/desktop_session.h"

namespace {
struct SharedDisplayReset : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        const char* display = std::getenv("DISPLAY");
        if (display && *display && !resetInput(display))
            std::fprintf(stderr, "%s.%s: the pointer of %s did not settle\n", test.test_suite_name(), test.name(), display);
    }
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SharedDisplayReset);
    return true;
}();
}
