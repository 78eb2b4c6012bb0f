#include "uikit/WindowColourSpace.h"

#import <AppKit/AppKit.h>
#import <QuartzCore/QuartzCore.h>

namespace oltrane
{
// A Metal layer draws in the display's own colour space unless told otherwise, and the
// window's sRGB colours would then shift from one display to another.
void declareWindowSRGB (void* nativeView)
{
    if (nativeView == nullptr)
        return;
    CALayer* layer = [(__bridge NSView*) nativeView layer];
    if (! [layer isKindOfClass: [CAMetalLayer class]])
        return;
    CGColorSpaceRef space = CGColorSpaceCreateWithName (kCGColorSpaceSRGB);
    [(CAMetalLayer*) layer setColorspace: space];
    CGColorSpaceRelease (space);
}
} // namespace oltrane
