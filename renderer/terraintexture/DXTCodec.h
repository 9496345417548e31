// Block conversions the image code needs of the terrain texture's DXT codec: one- and two-channel
// compressed blocks turned into DXT1 and DXT5 for drivers without those formats, and DXT5 colour
// blocks forced into four-colour order.
#pragma once

class kyDXTCodec {
public:
  // ATI1 (8-byte one-channel) blocks become grey DXT1 blocks of the same size, in place.
  static void ConvertATI1ToDXT1(unsigned char* blocks, int width, int height);
  // ATI2 (two ATI1 halves) blocks become DXT5: the second channel the alpha block, the first a
  // grey colour block, in place.
  static void ConvertATI2ToDXT5(unsigned char* blocks, int width, int height);
  // Every colour block of DXT5 data gets colour 0 > colour 1 (endpoints swapped, indices remapped);
  // equal endpoints get all indices 0.
  static void ForceFourColorBlocks(unsigned char* blocks, int width, int height);
};
