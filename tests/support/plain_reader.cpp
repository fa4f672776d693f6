#include "support/plain_reader.h"
