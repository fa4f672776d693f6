// The console texts and the worked-example drawing that end-to-end tests expect, with LF line
// ends (see consoleToLf).
#pragma once

#include <cstddef>
#include <string>

#include "support/dxf_text.h"

namespace tessmend_test {

inline const std::string kBanner =
    "\n"
    "\n"
    "Tessmend .02b                                                  by Dorvell\n"
    "Meshfixer                                             dorvell@example.com\n"
    "_________________________________________________________________________\n"
    "\n"
    "\n";
inline const std::string kUsage = "Syntax:  tessmend.exe <-a> <batchfile>\n";

// What the report says of a folder opened for reading, the same on every system.
inline const std::string kFolderReason = "Is a directory";
// What the C library says of a folder opened for writing: Windows refuses the open itself.
#ifdef _WIN32
inline const std::string kFolderWriteReason = "Permission denied";
#else
inline const std::string kFolderWriteReason = "Is a directory";
#endif

// The worked example: two exported triangles forming the unit square, and the quad they give.
inline const std::string kFirstFace = exportedFace("0.0 0.0 0.0, 1.0 0.0 0.0, 1.0 1.0 0.0");
inline const std::string kSecondFace = exportedFace("0.0 0.0 0.0, 1.0 1.0 0.0, 0.0 1.0 0.0");
inline const std::string kSectionStart = "  0\nSECTION\n  2\nENTITIES\n";
inline const std::string kSectionEnd = "  0\nENDSEC\n  0\nEOF\n";
inline const std::string kSquare = kSectionStart + kFirstFace + kSecondFace + kSectionEnd;
inline const std::string kSquareQuad = writtenQuad("1. 0. 0., 0. 0. 0., 0. 1. 0., 1. 1. 0.");

// The four report lines and the empty line of a pair that converted.
inline std::string pairReport(const std::string& in, const std::string& out, long triangles) {
  return "Rebuilding quads for " + in + "...\nTotal " + std::to_string(triangles) +
         " tris.\nWriting quads to " + out + "\n" + std::to_string(triangles / 2) +
         " quads saved to " + out + "...\n\n";
}

// pairReport for a run with the extra face: "Writing extra face..." before the quad line.
inline std::string pairReportWithExtraFace(const std::string& in, const std::string& out,
                                           long triangles) {
  return "Rebuilding quads for " + in + "...\nTotal " + std::to_string(triangles) +
         " tris.\nWriting quads to " + out + "\nWriting extra face...\n" +
         std::to_string(triangles / 2) + " quads saved to " + out + "...\n\n";
}

inline std::string closing(std::size_t pairs) {
  return "Batch Processing of " + std::to_string(pairs) + " Files Complete.\n";
}

}  // namespace tessmend_test
