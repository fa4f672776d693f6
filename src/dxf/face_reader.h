// Reading 3DFACE entities two at a time and joining each pair into a quad.
#pragma once

#include "dxf/input_stream.h"
#include "geometry/face.h"

namespace tessmend {

// Finds the next two "3DFACE" texts in `in`, reads the twelve corners after each by seeking the
// group codes 10, 20, 30, 11, ... 33 in turn and parsing the line after each, and stores the
// first face's mergeTriangles with the second in `quad`. Returns 1 then; returns 0, leaving
// `quad` unchanged, when no first or no second "3DFACE" is left. Corners missing at the end of
// the input read as 0. The number texts of the lines read are kept in in.echoTexts().
int readFacePair(InputStream& in, Face& quad);

// Finds the next "3DFACE" text in `in` and reads its twelve corners into `face` as readFacePair
// reads each face: returns 1 then, and 0, leaving `face` unchanged, when none is left.
int readFace(InputStream& in, Face& face);

}  // namespace tessmend
