/*
 * Points descriptor 1 at standard error.
 */
#include "support/death.h"

#include <unistd.h>

void send_report_to_stderr()
{
    // Never undone here, so call it in a child.
    dup2(STDERR_FILENO, STDOUT_FILENO);
}
