// Reading image files into RGBA pixels: single images chosen by extension, and cube maps from six
// files or one half-sphere picture. Every reader takes (name, out pixels or null, out width, out
// height, out timestamp, ...); without a pixel pointer only the timestamp is produced. Pixels come
// from Mem_Alloc, rows from the top, and the caller frees them with Mem_Free.
#pragma once

#include "corelib/math/Vector.h"
#include "renderer/Image.h"

// A ".tga", ".pcx" or ".bmp" file (".tga" appended when the name has no extension, the name
// lower-cased). A missing, unknown or malformed file gives null pixels and a timestamp of -1
// (malformed ones with a warning). With makePowerOf2 the picture is resampled to powers of two,
// up or down as image_roundDown says, with a warning naming the odd size.
void R_LoadImage(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                 bool makePowerOf2);
// One TGA or BMP file; the read flag is handed to the file system's ReadFile.
void LoadTGA(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp, bool reference);
void LoadBMP(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp, bool reference);


// Six faces in GL order (+X, -X, +Y, -Y, +Z, -Z) from base name + suffix files (layout 1 "_px.tga"
// ..., layout 2 the camera names "_forward.tga" ... with their turns) or one half-sphere picture
// (layout 3). False, with every face freed, when a face is missing or the faces' sizes differ.
bool R_LoadCubeImages(const char* baseName, int layout, unsigned char* pics[6], int* size, unsigned int* timestamp);
bool R_LoadHalfSphereCubeImage(const char* name, unsigned char* pics[6], int* size, unsigned int* timestamp);

// The unit direction through texel (x, y) of cube face f of the given size.
kyVec3 R_CubeFaceDirection(int face, int x, int y, int size);
