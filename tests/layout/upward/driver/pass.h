// The driver, above every other layer.
#pragma once
