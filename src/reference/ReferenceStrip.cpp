#include "reference/ReferenceStrip.h"

ReferenceStrip::ReferenceStrip (VandleProcessor& p)
    : processor (p),
      remove (juce::String::charToString (0x00d7), face::Button::Look::symbol),
      wholeSong ("WHOLE SONG", face::Button::Look::plain),
      addSection ("+ SECTION", face::Button::Look::plain),
      locate ("LOCATE", face::Button::Look::plain),
      play ({}, face::Button::Look::symbol)
{
    remove.setName ("Remove");
    wholeSong.outlineWhenOn = true;
    play.icon = face::Button::Icon::play;
}

ReferenceStrip::~ReferenceStrip() = default;

void ReferenceStrip::paint (juce::Graphics&) {}

void ReferenceStrip::resized() {}

void ReferenceStrip::update() {}
