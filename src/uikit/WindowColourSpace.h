#pragma once

namespace oltrane
{
/** Declares the colours drawn into a native window's view as sRGB, so they look the same on
    every display. Only a view backed by a Metal layer needs this (on macOS); elsewhere it does
    nothing. */
void declareWindowSRGB (void* nativeView);
} // namespace oltrane
