/*
 * Passes main's arguments unchanged to programMain and returns its exit status.
 */
#include "platform/program_entry.h"

int main(int argc, char** argv) {
  return tessmend::programMain(argc, argv);
}
