#include "meters/Instrument.h"

#include <gtest/gtest.h>

TEST (Instrument, TheFirstHelpAreaUnderThePointWins)
{
    const std::vector<meter::Instrument::Help> areas {
        { { 10, 10, 20, 20 }, "small" },
        { { 0, 0, 100, 100 }, "whole" },
    };
    EXPECT_EQ (meter::helpAt (areas, { 15, 15 }), "small");
    EXPECT_EQ (meter::helpAt (areas, { 10, 10 }), "small"); // left and top edges are inside
    EXPECT_EQ (meter::helpAt (areas, { 30, 30 }), "whole"); // right and bottom edges are not
    EXPECT_EQ (meter::helpAt (areas, { 100, 5 }), "");
    EXPECT_EQ (meter::helpAt ({}, { 5, 5 }), "");
}
