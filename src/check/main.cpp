#include <cstdio>

#include "check/batch_check.h"

int main(int argc, char** argv) {
  return tessmend::runCheck(argc, argv, stdout);
}
