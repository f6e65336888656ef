// The one run of the process.
#include "state/run.h"

Run run;
