// The artists' image converters: half-sphere pictures and cube maps to cube faces and skyboxes,
// and octave noise images ("halfSphereToCube", "halfSphereToSkybox", "cubeToSkybox", "makePerlin").
#pragma once

class kyCmdArgs;

void R_HalfSphereToCube_f(const kyCmdArgs& args);
void R_HalfSphereToSkybox_f(const kyCmdArgs& args);
void R_CubeToSkybox_f(const kyCmdArgs& args);
void R_MakePerlin_f(const kyCmdArgs& args);

// Writes "<base>_top.tga" (face +Z) and "<base>_side.tga" (the upper halves of the four side faces,
// turned in place, side by side).
void R_WriteSkyboxImages(const char* base, int size, unsigned char* faces[6]);
