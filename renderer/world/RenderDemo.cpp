// Render records of demo streams: writing them while the session records and playing back the
// ones this renderer writes.
#include "renderer/world/RenderDemo.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "framework/demo/DemoFile.h"
#include "framework/filesystem/SafePath.h"
#include "framework/session/Session.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"

namespace {

// r_showDemo belongs to the render system's variables; it is read by name so that the demo
// records work whichever object defines it.
bool ShowDemo() { return kyLib::cvarSystem && kyLib::cvarSystem->GetCVarInteger("r_showDemo") != 0; }

// Two ints open each record: the DEMO_RENDER marker, then the command. RD_ProcessDemoCommand
// starts at the second one, so whoever calls it must already have consumed the marker.
void WriteCommand(kyDemoFile* demo, demoCommand_t command) {
  demo->WriteInt(DEMO_RENDER);
  demo->WriteInt(command);
}

// Reads of a record's payload: a record that ends early ends the playback.
void Truncated(kyDemoFile* demo) {
  // The read helpers do not return early after calling this, so they depend on Error to leave the
  // record being read.
  kyLib::common->Error("render demo '%s' ends inside a record", demo->GetName());
}

int ReadInt(kyDemoFile* demo) {
  int v = 0;
  if (!demo->ReadInt(v)) Truncated(demo);
  return v;
}

float ReadFloat(kyDemoFile* demo) {
  float v = 0.0f;
  if (!demo->ReadFloat(v)) Truncated(demo);
  return v;
}

}  // namespace

// Gives null when there is no session. Each writer below returns at once on a null demo, so this
// result can be handed to them without a test.
kyDemoFile* RD_RecordingDemo() { return gameSession ? gameSession->RecordingDemo() : nullptr; }

// The payload is the version, then a name field of fixed length, so playback reads the same number
// of bytes whatever the length of the map name. A null mapName is written as all zero bytes.
void RD_WriteLoadMap(kyDemoFile* demo, const char* mapName) {
  if (!demo) return;
  WriteCommand(demo, DC_LOADMAP);
  demo->WriteInt(RENDER_DEMO_VERSION);
  char name[RENDER_DEMO_MAP_NAME_BYTES] = {};
  if (mapName) {
    // Copying one byte less than the array holds leaves the last byte at the zero it was
    // initialised with, so a longer name is cut but still terminated.
    std::strncpy(name, mapName, RENDER_DEMO_MAP_NAME_BYTES - 1);
  }
  for (char c : name) demo->WriteChar(c);
}

// The fields carry no tags, so their order and widths are the format: the DC_RENDERVIEW case must
// read them in exactly this sequence. A change here needs the same change there, and makes streams
// already recorded unreadable unless the version changes too.
void RD_WriteRenderView(kyDemoFile* demo, const renderView_t& view) {
  if (!demo) return;
  WriteCommand(demo, DC_RENDERVIEW);
  // The id is stored as an unsigned short, so only its low 16 bits survive: 65537 comes back as 1.
  demo->WriteUnsignedShort(static_cast<unsigned short>(view.viewId));
  demo->WriteInt(view.x);
  demo->WriteInt(view.y);
  demo->WriteInt(view.width);
  demo->WriteInt(view.height);
  demo->WriteFloat(view.fovX);
  demo->WriteFloat(view.fovY);
  demo->WriteFloat(view.orthoSize[0]);
  demo->WriteFloat(view.orthoSize[1]);
  demo->WriteVec3(kyVec3(view.origin[0], view.origin[1], view.origin[2]));
  kyMat3 axis;
  for (int r = 0; r < 3; r++) axis[r].Set(view.axis[r][0], view.axis[r][1], view.axis[r][2]);
  demo->WriteMat3(axis);
  // The four lowest flags go out as separate bools, lowest first: flags of 5 are written as true,
  // false, true, false. Higher bits are not recorded.
  for (int bit = 0; bit < 4; bit++) demo->WriteBool((view.flags >> bit) & 1);
  demo->WriteInt(view.time);
  for (int i = 0; i < 4; i++) demo->WriteFloat(view.globalShaderParms[i]);
  // Pointers go in as a presence word: playback finds the object again by the name after it.
  demo->WriteInt(view.overrideMaterial ? 1 : 0);
  if (view.overrideMaterial) demo->WriteHashString(view.overrideMaterial->GetName());
  if (ShowDemo()) kyLib::common->Printf("write DC_RENDERVIEW: %i\n", view.time);
}

void RD_WriteCropRender(kyDemoFile* demo, int width, int height, bool powerOfTwo) {
  if (!demo) return;
  WriteCommand(demo, DC_CROP_RENDER);
  demo->WriteInt(width);
  demo->WriteInt(height);
  demo->WriteInt(powerOfTwo ? 1 : 0);
  if (ShowDemo()) kyLib::common->Printf("write DC_CROP_RENDER\n");
}

void RD_WriteUnCrop(kyDemoFile* demo) {
  if (!demo) return;
  WriteCommand(demo, DC_UNCROP);
  if (ShowDemo()) kyLib::common->Printf("write DC_UNCROP\n");
}

// A null or empty image name is replaced by a placeholder, so the record always holds a name;
// playback passes that placeholder on like any other name.
void RD_WriteCaptureRender(kyDemoFile* demo, const char* imageName, int value) {
  if (!demo) return;
  const char* name = imageName && imageName[0] ? imageName : "___NULL";
  WriteCommand(demo, DC_CAPTURE_RENDER);
  demo->WriteHashString(name);
  demo->WriteInt(value);
  if (ShowDemo()) kyLib::common->Printf("write DC_CAPTURE_RENDER: %s %i\n", name, value);
}

void RD_WriteEndFrame(kyDemoFile* demo) {
  if (!demo) return;
  WriteCommand(demo, DC_END_FRAME);
  if (ShowDemo()) kyLib::common->Printf("write DC_END_FRAME\n");
}

void RD_WriteGuiModel(kyDemoFile* demo) {
  if (!demo) return;
  WriteCommand(demo, DC_GUI_MODEL);
  if (ShowDemo()) kyLib::common->Printf("write DC_GUI_MODEL\n");
}

void RD_WritePortalState(kyDemoFile* demo, int portal, int state) {
  if (!demo) return;
  WriteCommand(demo, DC_SET_PORTAL_STATE);
  demo->WriteInt(portal);
  demo->WriteInt(state);
  if (ShowDemo()) kyLib::common->Printf("write DC_SET_PORTAL_STATE: %i %i\n", portal, state);
}

// Shared by the five commands whose payload is a single handle. The switch runs before anything is
// written, so another command leaves the stream untouched instead of leaving half a record.
void RD_WriteDelete(kyDemoFile* demo, demoCommand_t command, int handle) {
  if (!demo) return;
  const char* line;
  switch (command) {
    case DC_DELETE_ENTITYDEF: line = "write DC_DELETE_ENTITYDEF: %i\n"; break;
    case DC_DELETE_LIGHTDEF: line = "write DC_DELETE_LIGHTDEF: %i\n"; break;
    case DC_STOP_EFFECTDEF: line = "write DC_STOP_EFFECTDEF: %i\n"; break;
    case DC_RESTART_EFFECTDEF: line = "write DC_RESTART_EFFECTDEF: %i\n"; break;
    case DC_DELETE_EFFECTDEF: line = "write DC_DELETE_EFFECTDEF: %i\n"; break;
    default: return;
  }
  WriteCommand(demo, command);
  demo->WriteInt(handle);
  if (ShowDemo()) kyLib::common->Printf(line, handle);
}

// Playback does not decode this record here but hands it to the worldRecord callback, which has to
// read the area number first and then the name.
void RD_WriteAreaAmbientCubeMap(kyDemoFile* demo, int areaNum, const char* cubeMapName) {
  if (!demo) return;
  WriteCommand(demo, DC_SET_AREA_AMBIENTCUBEMAP);
  demo->WriteInt(areaNum);
  demo->WriteHashString(cubeMapName);
  if (ShowDemo()) kyLib::common->Printf("write DC_SET_AREA_AMBIENTCUBEMAP: %i = %s\n", areaNum, cubeMapName);
}

// Plays one record and returns true only for DC_END_FRAME, so a caller can keep calling until a
// frame is complete. False covers both an ordinary record and a stream with no command left to
// read; the return value does not tell them apart. Each case must consume its whole payload, even
// values it has no use for, or the next read starts in the middle of a record.
bool RD_ProcessDemoCommand(kyDemoFile* demo, kyRenderWorld& world, renderView_t* view,
                           const std::function<bool(kyDemoFile*, int)>& worldRecord,
                           const std::function<const kyMaterial*(const char*)>& findMaterial) {
  int command = 0;
  if (!demo || !demo->ReadInt(command)) {
    return false;
  }
  const bool show = ShowDemo();
  switch (command) {
    case DC_RENDERVIEW: {
      renderView_t read;
      // Zeroing matters for two fields: flags is only ever ORed into below, and overrideMaterial
      // stays null when the presence word is 0.
      std::memset(&read, 0, sizeof(read));
      unsigned short viewId = 0;
      if (!demo->ReadUnsignedShort(viewId)) Truncated(demo);
      read.viewId = viewId;
      read.x = ReadInt(demo);
      read.y = ReadInt(demo);
      read.width = ReadInt(demo);
      read.height = ReadInt(demo);
      read.fovX = ReadFloat(demo);
      read.fovY = ReadFloat(demo);
      read.orthoSize[0] = ReadFloat(demo);
      read.orthoSize[1] = ReadFloat(demo);
      kyVec3 origin;
      kyMat3 axis;
      if (!demo->ReadVec3(origin) || !demo->ReadMat3(axis)) Truncated(demo);
      for (int i = 0; i < 3; i++) {
        read.origin[i] = origin[i];
        for (int j = 0; j < 3; j++) read.axis[i][j] = axis[i][j];
      }
      for (int bit = 0; bit < 4; bit++) {
        bool flag = false;
        if (!demo->ReadBool(flag)) Truncated(demo);
        // Rebuilds the mask in the order it was written: true, false, true, false gives 1 | 4 = 5.
        if (flag) read.flags |= static_cast<uint8_t>(1 << bit);
      }
      read.time = ReadInt(demo);
      for (int i = 0; i < 4; i++) read.globalShaderParms[i] = ReadFloat(demo);
      if (ReadInt(demo) != 0) {
        // The name is read even without a findMaterial callback, to keep the stream in step; the
        // override is then null.
        const char* name = demo->ReadHashString();
        read.overrideMaterial = findMaterial ? findMaterial(name) : nullptr;
      }
      // The caller's view is replaced only once the whole record has been read, and a null view
      // merely skips the record.
      if (view) *view = read;
      if (show) kyLib::common->Printf("DC_RENDERVIEW: %i\n", read.time);
      break;
    }
    case DC_DELETE_ENTITYDEF:
    case DC_DELETE_LIGHTDEF:
    case DC_STOP_EFFECTDEF:
    case DC_RESTART_EFFECTDEF:
    case DC_DELETE_EFFECTDEF: {
      const int handle = ReadInt(demo);
      // Indexed by the command's distance from DC_DELETE_ENTITYDEF, so the table depends on the
      // enum's order: the five commands handled here must lie at distances 0, 2, 4, 5 and 6.
      // DC_STOP_EFFECTDEF, for example, picks entry 4. Renumbering the enum means rearranging this
      // table.
      static const char* const lines[] = {"DC_DELETE_ENTITYDEF: %i\n", "", "DC_DELETE_LIGHTDEF: %i\n", "",
                                          "DC_STOP_EFFECTDEF: %i\n", "DC_RESTART_EFFECTDEF: %i\n",
                                          "DC_DELETE_EFFECTDEF: %i\n"};
      if (show) kyLib::common->Printf(lines[command - DC_DELETE_ENTITYDEF], handle);
      switch (command) {
        case DC_DELETE_ENTITYDEF: world.FreeEntityDef(handle); break;
        case DC_DELETE_LIGHTDEF: world.FreeLightDef(handle); break;
        case DC_STOP_EFFECTDEF: world.StopEffectDef(handle); break;
        case DC_RESTART_EFFECTDEF: world.RestartEffectDef(handle); break;
        default: world.FreeEffectDef(handle); break;
      }
      break;
    }
    case DC_LOADMAP: {
      const int version = ReadInt(demo);
      char name[RENDER_DEMO_MAP_NAME_BYTES + 1] = {};
      for (int i = 0; i < RENDER_DEMO_MAP_NAME_BYTES; i++) {
        if (!demo->ReadChar(name[i])) Truncated(demo);
      }
      // A stranger's stream need not end the name: it ends at its 255th byte at the latest.
      name[RENDER_DEMO_MAP_NAME_BYTES - 1] = '\0';
      // Both this check and the path check come before InitFromMap, so that the world is not
      // rebuilt from a rejected record.
      if (version != RENDER_DEMO_VERSION) {
        kyLib::common->Error("Render demo version mismatch.");
      }
      // The name comes from a file others made: it must stay a path inside the game folder.
      if (!IsSafeRelativePath(name)) {
        kyLib::common->Error("render demo map '%s' is not a relative path inside the game folder", name);
      }
      if (show) kyLib::common->Printf("DC_LOADMAP: %s\n", name);
      world.InitFromMap(name);
      break;
    }
    case DC_CROP_RENDER: {
      if (show) kyLib::common->Printf("DC_CROP_RENDER\n");
      const int width = ReadInt(demo);
      const int height = ReadInt(demo);
      const int flag = ReadInt(demo);
      renderSystem->CropRenderSize(width, height, flag != 0);
      break;
    }
    case DC_UNCROP:
      if (show) kyLib::common->Printf("DC_UNCROP\n");
      renderSystem->UnCrop();
      break;
    case DC_CAPTURE_RENDER: {
      if (show) kyLib::common->Printf("DC_CAPTURE_RENDER\n");
      const char* name = demo->ReadHashString();
      // The recorded value is read only to move past it; the capture below uses fixed arguments.
      ReadInt(demo);
      renderSystem->CaptureRenderToImage(name, -1, false);
      break;
    }
    case DC_END_FRAME:
      return true;
    case DC_SET_PORTAL_STATE: {
      const int portal = ReadInt(demo);
      const int state = ReadInt(demo);
      if (show) kyLib::common->Printf("DC_SET_PORTAL_STATE: %i %i\n", portal, state);
      world.SetPortalState(portal, state);
      break;
    }
    case DC_GUI_MODEL:
      if (show) kyLib::common->Printf("DC_GUI_MODEL\n");
      break;
    case DC_UPDATE_ENTITYDEF:
    case DC_UPDATE_LIGHTDEF:
    case DC_UPDATE_EFFECTDEF:
    case DC_DEFINE_MODEL:
    case DC_SET_AREA_AMBIENTCUBEMAP:
      // These payloads are decoded by the callback. An empty callback is tested first, because
      // calling an empty std::function throws; a callback that returns false is treated like an
      // unknown command.
      if (!worldRecord || !worldRecord(demo, command)) kyLib::common->Error("Bad token in demo stream");
      break;
    default:
      kyLib::common->Error("Bad token in demo stream");
  }
  return false;
}
