// The binary model cache: a finished static model's surfaces in one fixed little-endian layout,
// read back without welding or normal derivation.
#pragma once

#include <cstdint>
#include <vector>

class kyCVar;
class kyRenderModel;
class kyRenderModelStatic;
class kyStr;

// Whether caches are read, and whether a model loaded from its source writes its cache.
extern kyCVar r_loadModelBs;
extern kyCVar r_writeModelB;

// Version of the layout this engine reads and writes.
constexpr int32_t MODELB_VERSION = 1;

// Fills the model from a ".modelb" file found along the search path. False when there is no such
// file, when it is not version 1, and with a warning naming the file when it is short or any count
// or index is out of range; the model then holds no surfaces.
bool LoadBinaryModel(kyRenderModelStatic* model, const char* fileName);

// The bytes of the model's base surfaces in the layout LoadBinaryModel reads.
std::vector<uint8_t> R_BinaryModelBytes(const kyRenderModel* model);

// Writes the model's cache below the save path through a temporary file renamed into place; false
// with a warning when the name is unsafe or the write fails.
bool R_WriteBinaryModel(const char* fileName, const kyRenderModel* model);

// "generated/modelb/" + the model name without its extension + ".modelb".
kyStr R_BinaryModelName(const char* modelName);
