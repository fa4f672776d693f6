#include "check/group_reader.h"
