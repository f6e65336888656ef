// A record rule that reaches up into the driver.
#include "driver/pass.h"
