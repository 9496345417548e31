// The back end's program start-up: the shader-compiler runtime and the settings whose changes the
// drawing must follow (debugging texture replacements, shader quality).
#pragma once

// Loads the shader-compiler runtime (a fatal error without it) and starts following the
// r_skipSpecular, r_skipBump, r_skipDiffuse, r_shaderQuality and r_vonoDrawMethod changes.
void R_ARB2_Init();
// Unloads the runtime and stops following the settings; nothing unless started.
void R_ARB2_Shutdown();
// What a change of r_shaderQuality or r_vonoDrawMethod does: stops the render thread, then parses
// again every render program and every material already parsed (both read the settings).
void R_ReparseProgramsAndMaterials();
