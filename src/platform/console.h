// Report lines on the console, as every tool of the project prints them.
#pragma once

#include <cstdio>
#include <string_view>

namespace tessmend {

// Writes `line` and a line end to `console`, then flushes it, so that a script or a log sees each
// line as soon as it is printed. The line's bytes are written as they are (UTF-8, or the bytes a
// batch file held), with the line end text mode gives. On Windows, when `console` is a console
// window, the line is shown through WriteConsoleW instead, read as wideText reads it, with CR LF.
void writeReportLine(std::FILE* console, std::string_view line);

}  // namespace tessmend
