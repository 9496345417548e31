// Readers of the map geometry files the map compiler writes, as text ("proc") or binary ("procb").
// Both forms hold the same sections: the materials table, the world and shadow models, the areas
// and portals, the area tree, the terrain texture placement, environment volumes and (binary only)
// atmosphere light projections. Each section reader starts just after its keyword.
//
// Bad files never crash a reader: the text readers report through the lexer (soft errors, the load
// fails), the binary readers raise the common recoverable error, and every count is checked against
// the bytes left before anything is allocated.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class kyFile;
class kyLexer;
class kyRenderModel;
class kyRenderWorldMap;

extern const char* const PROC_FILE_ID;      // "mapProcFile010"
extern const char* const PROC_FILE_ID_OLD;  // "mapProcFile009": no model area lists, no bounds trees

// The binary form; false when the file cannot be opened, true after its last section.
bool R_ParseProcFile_Binary(kyRenderWorldMap* world, const char* fileName);

kyRenderModel* R_ParseModel(kyRenderWorldMap* world, kyLexer* src, const kyList<kyStr>& materials, bool oldFormat);
kyRenderModel* R_ParseModel_Binary(kyRenderWorldMap* world, kyFile* file, const kyList<kyStr>& materials,
                                   bool oldFormat);
kyRenderModel* R_ReadShadowModel(kyRenderWorldMap* world, kyLexer* src);
kyRenderModel* R_ReadShadowModel_Binary(kyRenderWorldMap* world, kyFile* file);
void R_ParseInterAreaPortals(kyRenderWorldMap* world, kyLexer* src);
void R_ParseInterAreaPortals_Binary(kyRenderWorldMap* world, kyFile* file);
void R_ParseNodes(kyRenderWorldMap* world, kyLexer* src);
void R_ParseNodes_Binary(kyRenderWorldMap* world, kyFile* file);
void R_ReadVonoTextureInfo(kyRenderWorldMap* world, kyLexer* src);
void R_ReadVonoTextureInfo_Binary(kyRenderWorldMap* world, kyFile* file);
void R_ReadEnvVolume(kyRenderWorldMap* world, kyLexer* src);
void R_ReadEnvVolume_Binary(kyRenderWorldMap* world, kyFile* file);
void R_ReadAtmosLightProjection_Binary(kyRenderWorldMap* world, kyFile* file);
