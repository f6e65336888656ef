// The record reader, for the fuzz build: compiled here whole so that its
// end-of-input state can start afresh for every input.
#include "driver/record_io.cpp"

#include "harness.h"

void restart_record_stream()
{
    platform::close_input(work_file);
    input_ended = false;
}
