// Renderer start-up pieces other units call: the GL start-up, the display gamma and the
// argument completions of the renderer's console variables and commands.
#pragma once

#include <cstdint>

#include "corelib/host/CVar.h"

// Reads the driver's identity and limits, tests every extension the renderer can use into the GL
// configuration and resolves their entry points. An error for a driver that lacks the required
// features; a fatal error when GL is already up.
void R_InitOpenGL();
// The display ramp for brightness b and gamma g: 256 entries, the same for red, green and blue.
void R_BuildGammaTable(float brightness, float gamma, uint16_t table[256]);
// Builds the ramp from r_brightness and r_gamma and hands it to the window.
void R_SetColorMappings();
// The renderer's console commands.
void R_RegisterRendererCommands();

void R_ArgCompletion_Integer0To1(const kyCmdArgs& args, argCompletionCallback_t callback);
void R_ArgCompletion_Integer0To2(const kyCmdArgs& args, argCompletionCallback_t callback);
void R_ArgCompletion_Integer0To3(const kyCmdArgs& args, argCompletionCallback_t callback);
void R_ArgCompletion_Integer0To4(const kyCmdArgs& args, argCompletionCallback_t callback);
void R_ArgCompletion_IntegerMinus2To2(const kyCmdArgs& args, argCompletionCallback_t callback);
void R_ArgCompletion_MaterialName(const kyCmdArgs& args, argCompletionCallback_t callback);
// Every image of the image manager, in its list order, after the command name.
void R_ArgCompletion_ImageName(const kyCmdArgs& args, argCompletionCallback_t callback);
