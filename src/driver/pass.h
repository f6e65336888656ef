// The conversion pass: the input set aside as the work file, the header
// records, the record loop, the wrap-up.
#pragma once

// Never returns: it ends with the follow-up command or a failure.
[[noreturn]] void run_conversion_pass();
