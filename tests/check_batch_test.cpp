// The batch check: tables of batch texts and the findings they give, and the program run end to end.
#include <gtest/gtest.h>
#include "check/batch_check.h"
