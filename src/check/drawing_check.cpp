#include "check/drawing_check.h"
namespace tessmend { DrawingCheck checkDrawing(InputStream&, InputStream&, FindingSink&) { return {}; } }
