#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The window's fixed colours (ARGB). Widgets the program draws itself use the face palette;
// the look and feel and the top bar use the in-house one.
namespace face
{
inline const juce::Colour ink { 0xffdfe3e9 };        // main text and values
inline const juce::Colour quiet { 0xffaeb5bf };      // secondary text
inline const juce::Colour dim { 0xff7d8693 };        // captions and units
inline const juce::Colour title { 0xffc4cad2 };      // plate titles and tab names
inline const juce::Colour normal { 0xff4fc27a };
inline const juce::Colour over { 0xffff4a3d };       // a value over its limit
inline const juce::Colour different { 0xff6fe3a0 };
inline const juce::Colour rule { 0xff20262d };
inline const juce::Colour crossover { 0xff39414b };
inline const juce::Colour groove { 0xff101317 };     // dark wells
inline const juce::Colour selected { 0xfff0a63c };   // selection amber
inline const juce::Colour onSelected { 0xff14171b }; // text on the selection amber
inline const juce::Colour stripFill { 0xff0d1013 };
inline const juce::Colour stripEdge { 0xff07080a };
inline const juce::Colour levelCold { 0xff265ca8 };
// "SUB + BASS", "LOW MID", "HIGH MID", "TOP"
inline const std::array<juce::Colour, 4> bandColours { juce::Colour (0xff9b7bff), juce::Colour (0xff37c8e8),
                                                       juce::Colour (0xff5fe08a), juce::Colour (0xffffd34d) };
inline const juce::Colour cyan { 0xff37c8e8 };
inline const juce::Colour good { 0xff5fe08a };
} // namespace face

namespace oltrane
{
inline const juce::Colour bg { 0xff14171b };
inline const juce::Colour panel { 0xff1e2228 };
inline const juce::Colour panelHi { 0xff262b32 };
inline const juce::Colour display { 0xff101317 };
inline const juce::Colour line { 0xff2e343c };
inline const juce::Colour text { 0xffc9ced6 };
inline const juce::Colour textDim { 0xff6d7683 };
inline const juce::Colour amber { 0xfff0a63c };
inline const juce::Colour amberDim { 0xffa97728 };

namespace ui
{
inline const juce::Colour capMid { 0xff2c323b };
}

namespace surface
{
inline const juce::Colour groundLo { 0xff0b0d10 };
inline const juce::Colour barTop { 0xff2a3038 };
inline const juce::Colour barBot { 0xff1f2329 };
inline const juce::Colour titleGrey { 0xffaeb5bf };
inline const juce::Colour insetEdge { 0xff0a0c0f };
} // namespace surface
} // namespace oltrane
