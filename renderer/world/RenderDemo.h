// The render side of render demos: the numbers and payloads of the render records in a demo
// stream, written by the render world and the render system while the session records, and the
// playback of the records this renderer writes.
#pragma once

#include <functional>

struct renderView_t;
class kyDemoFile;
class kyRenderWorld;
class kyMaterial;

enum demoCommand_t {
  DC_RENDERVIEW = 1,
  DC_UPDATE_ENTITYDEF = 2,
  DC_DELETE_ENTITYDEF = 3,
  DC_UPDATE_LIGHTDEF = 4,
  DC_DELETE_LIGHTDEF = 5,
  DC_UPDATE_EFFECTDEF = 6,
  DC_STOP_EFFECTDEF = 7,
  DC_RESTART_EFFECTDEF = 8,
  DC_DELETE_EFFECTDEF = 9,
  DC_LOADMAP = 10,
  DC_CROP_RENDER = 11,
  DC_UNCROP = 12,
  DC_CAPTURE_RENDER = 13,
  DC_END_FRAME = 14,
  DC_DEFINE_MODEL = 15,
  DC_SET_PORTAL_STATE = 16,
  DC_GUI_MODEL = 18,
  DC_SET_AREA_AMBIENTCUBEMAP = 21,
};

// DC_LOADMAP records carry this version; playback refuses any other.
constexpr int RENDER_DEMO_VERSION = 5;
// DC_LOADMAP stores the map name in this many bytes, zero padded.
constexpr int RENDER_DEMO_MAP_NAME_BYTES = 256;

// The session's demo being recorded, or null.
kyDemoFile* RD_RecordingDemo();

// Writers: the channel and command number, then the payload. Each prints its "write ..." line
// while r_showDemo is set.
void RD_WriteLoadMap(kyDemoFile* demo, const char* mapName);
void RD_WriteRenderView(kyDemoFile* demo, const renderView_t& view);
void RD_WriteCropRender(kyDemoFile* demo, int width, int height, bool powerOfTwo);
void RD_WriteUnCrop(kyDemoFile* demo);
void RD_WriteCaptureRender(kyDemoFile* demo, const char* imageName, int value);
void RD_WriteEndFrame(kyDemoFile* demo);
void RD_WriteGuiModel(kyDemoFile* demo);
void RD_WritePortalState(kyDemoFile* demo, int portal, int state);
// DC_SET_AREA_AMBIENTCUBEMAP: the area and the cube map's name ("" for none).
void RD_WriteAreaAmbientCubeMap(kyDemoFile* demo, int areaNum, const char* cubeMapName);
// A definition's removal (DC_DELETE_ENTITYDEF, DC_DELETE_LIGHTDEF, DC_DELETE_EFFECTDEF) or an
// effect's stop or restart, by the definition's handle.
void RD_WriteDelete(kyDemoFile* demo, demoCommand_t command, int handle);

// Reads one render record (after its channel number) and plays it back on the world; true when
// it ended a frame. A record this renderer cannot play, a version mismatch or a map name that
// is not a safe relative path raise a recoverable error, which ends the playback. The records that
// name definitions, models and declarations (DC_UPDATE_ENTITYDEF, DC_UPDATE_LIGHTDEF,
// DC_UPDATE_EFFECTDEF, DC_DEFINE_MODEL, DC_SET_AREA_AMBIENTCUBEMAP) go to worldRecord with their
// command number, which reads them; without one, or when it answers false, the record cannot be
// played. A view's override material is found again by its name through findMaterial; without
// one the view has none.
bool RD_ProcessDemoCommand(kyDemoFile* demo, kyRenderWorld& world, renderView_t* view,
                           const std::function<bool(kyDemoFile*, int)>& worldRecord = {},
                           const std::function<const kyMaterial*(const char*)>& findMaterial = {});
