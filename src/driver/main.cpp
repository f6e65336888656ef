// striper: replaces the dashed lines of a GRA drawing's axes by explicit
// solid segments, in place.
#include <string>
#include <vector>

#include "driver/pass.h"
#include "driver/startup.h"
#include "failure/failure.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "state/run.h"

int main(int argc, char** argv)
{
    platform::take_over_console();
    take_over_failures();
    // The tool reads one command tail, a single line; the arguments joined
    // by single blanks stand for it. Like every text it holds at most 32767
    // bytes: a longer one ends the run with error 5.
    const std::vector<std::string> arguments =
        platform::program_arguments(argc, argv, run.command_tail_exact);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            run.raw_command_tail = concat(run.raw_command_tail, " ");
        run.raw_command_tail = concat(run.raw_command_tail, arguments[i]);
    }
    start_up();
    run_conversion_pass();
}
