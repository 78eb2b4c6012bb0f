#include "uikit/WindowColourSpace.h"

namespace oltrane
{
// Software-rendered windows here draw sRGB values as they are: nothing to declare.
void declareWindowSRGB (void*) {}
} // namespace oltrane
