#include <cstdio>

#include "driver/batch.h"

int main(int argc, char** argv) {
  return tessmend::runBatch(argc, argv, stdout);
}
