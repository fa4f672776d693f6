/*
 * Installs the interruption handlers before the batch creates any file.
 */
#include <cstdio>

#include "driver/batch.h"
#include "driver/interrupt_cleanup.h"

int main(int argc, char** argv) {
  tessmend::InterruptCleanup cleanup;
  return tessmend::runBatch(argc, argv, stdout, &cleanup);
}
