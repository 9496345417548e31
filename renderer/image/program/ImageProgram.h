// Image programs: an image reference is either a file name or an expression over files. This
// module evaluates plain file names; the program operators come with the material system.
#pragma once

class kyParser;

// The RGBA pixels the text names (Mem_Alloc; null when pic is null or the load fails), their size
// and the newest timestamp (-1 on failure). depth may carry a texture depth the program changes.
void R_LoadImageProgram(const char* text, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                        int* depth = nullptr);

// Reads one image-program expression from the parser without evaluating it: a name, followed by
// a parenthesised argument list when one comes. Returns its text in a static buffer that the
// next call overwrites.
const char* R_ParsePastImageProgram(kyParser& parser);
