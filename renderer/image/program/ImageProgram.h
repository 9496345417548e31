// Image programs: an image reference is either a file name or a functional expression over files
// (normal maps from height maps, sums and smoothing of normal maps, per-channel arithmetic). The
// canonical text of a program is the name the image manager knows its image by.
#pragma once

#include "corelib/text/Str.h"

class kyParser;

// Programs nest at most this deep; a deeper one warns and fails.
enum { MAX_IMAGE_PROGRAM_DEPTH = 32 };

// The RGBA pixels the program text makes (Mem_Alloc; null when pic is null or the program fails),
// their size and the newest file time among the files it names. depth, when given, becomes 3
// (the normal-map depth) when a normal-map function made the image. Every output may be null.
void R_LoadImageProgram(const char* text, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                        int* depth = nullptr);

// Reads one program from the parser and evaluates it into the outputs (each may be null: with no
// pixel output no pixel work is done, with no output at all no file is read). The canonical text
// of what was read is appended to text when given. False when a file is missing or the program
// nests too deeply.
bool R_EvaluateImageProgram(kyParser& parser, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                            int* depth, kyStr* text = nullptr);

// Reads one program without loading anything and returns its canonical text: keywords and names
// lower-cased, each name or number after a space unless first, punctuation without one.
kyStr R_ImageProgramText(kyParser& parser);

// The arithmetic of "smoothnormals", in place: each texel's colour the normalised sum of its 3 x 3
// neighbourhood (wrapping), black and (128, 128, 128) neighbours left out; alpha unchanged.
void R_ImageSmoothNormals(unsigned char* pic, int width, int height);
