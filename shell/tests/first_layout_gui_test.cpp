// The first window a program shows, a dialog (fitted to its form or not) or a frame
// made with the form builder, is laid out only at sizes its form fits in: the
// toolkit shows it before the window manager has told its frame sizes, and
// squeezed controls raise critical faults.
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/desk_support.h"

namespace desk = quilmo::platform::testing;

namespace {

TEST(FirstLayout, AProgramsFirstWindowIsNeverLaidOutSmallerThanItsForm) {
    for (const char* kind : {"dialog", "fitted", "frame"}) {
        SCOPED_TRACE(kind);
        const auto result = desk::run(desk::quoted(desk::test_program("shell_first_layout_probe")) +
                                      " " + kind + " 2>&1");
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_NE(result.output.find("shown\n"), std::string::npos) << result.output;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            int width = 0, height = 0, needed_width = 0, needed_height = 0;
            if (std::sscanf(line.c_str(), "size %*dx%*d client %dx%d needs %dx%d", &width, &height,
                            &needed_width, &needed_height) == 4) {
                EXPECT_TRUE(width >= needed_width && height >= needed_height) << line;
            }
            EXPECT_EQ(line.find("-CRITICAL **"), std::string::npos) << line;
        }
    }
}

}  // namespace
