/*
 * Passes each mouse press to onClick, or drops it when onClick is empty.
 */
#include "uikit/Shade.h"

namespace face
{
Shade::Shade() = default;
Shade::~Shade() = default;

void Shade::mouseDown (juce::MouseEvent const&)
{
    if (onClick)
        onClick();
}
} // namespace face
