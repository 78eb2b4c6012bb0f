#include "core/ListenEngine.h"

void vandle::ListenEngine::reset() noexcept
{
    source = band = field = device = 0;
    fadingOut = false;
    changed = true;
}
