// The one place that converts one drawing: faces read in pairs, merged, and written between the
// ENTITIES header and the footer. The public overloads in <tessmend/convert.h> and the batch
// driver all come here.
#pragma once

#include <tessmend/convert.h>

#include <string_view>

#include "dxf/input_stream.h"
#include "dxf/output_stream.h"

namespace tessmend {

// Reads every face pair of `in` and writes the whole output file to `out`: the header, one quad
// a pair, with `extraFace` the all-zero face, and the footer, then flushes `out`. Returns the
// counts and the first read and write errors of the two streams.
ConversionResult convertDrawing(InputStream& in, OutputStream& out, bool extraFace);

// The same with the faces read as `options.reading` says.
ConversionResult convertDrawing(InputStream& in, OutputStream& out,
                                const ConversionOptions& options);

// Every reading there is.
constexpr Reading kReadings[] = {Reading::scan, Reading::codes};

// The name of `reading` as the tools spell it in their --read option and their part reports:
// "scan" or "codes".
const char* readingName(Reading reading);

// What readingNamed finds a name to be.
struct NamedReading {
  bool known = false;  // whether it is a name that readingName gives
  Reading reading = Reading::scan;
};

// The reading whose readingName is the whole of `name`; not known for any other text.
NamedReading readingNamed(std::string_view name);

// Every pairing there is.
constexpr Pairing kPairings[] = {Pairing::inTwos, Pairing::sharedEdge};

// The name of `pairing` as the tools spell it in their --pairing option and their part
// reports: "in-twos" or "shared-edge".
const char* pairingName(Pairing pairing);

// What pairingNamed finds a name to be.
struct NamedPairing {
  bool known = false;  // whether it is a name that pairingName gives
  Pairing pairing = Pairing::inTwos;
};

// The pairing whose pairingName is the whole of `name`; not known for any other text.
NamedPairing pairingNamed(std::string_view name);

}  // namespace tessmend
