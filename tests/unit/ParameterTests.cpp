/*
 * Pins the decibel text for -60, with its space after the sign.
 */
#include "parameters/Constants.h"
#include "parameters/ParameterCurves.h"
#include "parameters/Parameters.h"

#include <gtest/gtest.h>

using namespace quillwort;

TEST (ParameterTexts, Placeholder) { EXPECT_EQ (createDecibelValue (-60.0f, 100), "- 60.0 dB"); }
