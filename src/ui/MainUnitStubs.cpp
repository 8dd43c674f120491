// Placeholders for the members the window calls before their areas define them. An area that
// defines one of these in its own MainUnit<Area>.cpp deletes the placeholder here.

#include "MainUnit.h"

namespace tandemic {}  // namespace tandemic
