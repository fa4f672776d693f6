// Placeholder: the public API, called as an embedding program calls it.
#include <tessmend/convert.h>
