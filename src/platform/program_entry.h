// The one entry of every program: the system starts the process here, with the command line in
// UTF-8 on every system.
#pragma once

namespace tessmend {

// What each program's main.cpp defines: runs the program for `argc`/`argv` as main receives
// them (values()[argc] is nullptr) and returns its exit status. On Windows the UTF-16 command
// line of wmain comes in UTF-8, whatever the code page.
int programMain(int argc, const char* const argv[]);

}  // namespace tessmend
