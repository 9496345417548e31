// Frame-rate measurement of the last primary view and the graphics information report.
#pragma once

#include "renderer/RenderWorld.h"

class kyCmdArgs;

// Frames per second over just over one second of frames.
float R_MeasureFPS(const renderView_t& view);
// Frames per second over exactly frames frames, with the variance of the frame times; 0 (variance
// not a number) for fewer than one frame.
float R_TimeFrames(const renderView_t& view, int frames, float& variance);

void R_Benchmark_f(const kyCmdArgs& args);
void R_BenchView_f(const kyCmdArgs& args);
void R_GfxInfo_f(const kyCmdArgs& args);
