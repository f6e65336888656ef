// Checks that a statement ends the run with a given error code.
//
// The run ends through the process's normal exit with status 0 and writes
// its report to standard output; inside the death test the report is sent to
// standard error so that the matcher sees it.
#pragma once

#include <gtest/gtest.h>

void send_report_to_stderr();

#define EXPECT_ENDS_WITH_ERROR(statement, code)                                   \
    EXPECT_EXIT(                                                                  \
        {                                                                         \
            send_report_to_stderr();                                              \
            statement;                                                            \
        },                                                                        \
        ::testing::ExitedWithCode(0), "\\(ERR=" #code "\\)\r\nline=")
