// The process-wide image processor and image resampler: each made with its filter types on first
// use from any thread, once, and freed by the render system's shutdown.
#pragma once

#include "renderer/image/filters/ImageProcessor.h"
#include "renderer/image/filters/ImageResampler.h"

zuImageProcessor& R_ImageProcessor();
zuImageResampler& R_ImageResampler();
void R_FreeImageFilters();
