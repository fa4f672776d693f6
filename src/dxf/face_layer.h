// A face's layer and colour number, as its own groups 8 and 62 give them, for an output that
// keeps them.
#pragma once

#include <string>

#include "dxf/code_reader.h"

namespace tessmend {

// The layer name and the colour number of one face, each where the face has its own group.
struct LayerAndColour {
  bool hasLayer = false;
  bool hasColour = false;
  short colour = 0;   // group 62, a 16-bit integer
  std::string layer;  // group 8, its value as it stands, cut as CodeReader::text cuts it
};

// Takes the group `groups` read last into `kept` when it is a group 8 or 62 of the face's own
// (outside an application's groups): of a group given twice the last counts. A layer name that
// holds a line end or a NUL, which no line of the output could carry, and a colour that is not
// a whole number from -32768 to 32767 are taken as absent.
void takeLayerGroup(CodeReader& groups, LayerAndColour& kept);

}  // namespace tessmend
