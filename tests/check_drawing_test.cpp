// The drawing check: tables of drawing texts and the findings they give.
#include <gtest/gtest.h>
#include "check/drawing_check.h"
