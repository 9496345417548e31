// The 2D command buffer: the device context records compact commands into the write buffer on the
// main thread; the back end replays the read buffer, batching quads, polygons and glyphs into
// surfaces of at most 1023 vertexes and 1535 indexes, full-screen or into the 3D view being drawn.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/geometry/DrawVert.h"
#include "renderer/gui/FontRenderer.h"

class kyMaterial;
class kyWinding2D;
struct viewDef_t;

// GUI command codes.
enum guiCommand_t {
  GUI_CMD_END = 0,
  GUI_CMD_BREAK = 1,
  GUI_CMD_BEGIN_WORLD = 2,
  GUI_CMD_BEGIN_FULLSCREEN = 3,
  GUI_CMD_COLOR = 4,
  GUI_CMD_REGISTER = 5,
  GUI_CMD_REGISTERS = 6,
  GUI_CMD_CLIP_ON = 7,
  GUI_CMD_CLIP_OFF = 8,
  GUI_CMD_PUSH_CLIP = 9,
  GUI_CMD_POP_CLIP = 10,
  GUI_CMD_MATERIAL = 11,
  GUI_CMD_CLIPPED_MATERIAL = 12,
  GUI_CMD_MATERIAL_FLAGS = 13,
  GUI_CMD_POLYGON = 14,
  GUI_CMD_FONT = 15,
  GUI_CMD_FONT_SIZE = 16,
  GUI_CMD_TEXT = 17,
  GUI_CMD_CLIPPED_CORNERS = 18,
  GUI_CMD_POLYGON_EX = 19,
};

// One finished batch: its geometry in the replay's arrays, material, flag word and the registers
// it was finished with (its entity's twelve shader parameters).
struct guiModelSurface_t {
  int firstVertex = 0, numVertexes = 0;
  int firstIndex = 0, numIndexes = 0;
  const kyMaterial* material = nullptr;
  int surfaceFlags = 0;
  float registers[12] = {};
};

class zuGuiModel : public zuFontRendererInstance<zuGuiModel> {
public:
  static constexpr int COMMAND_BUFFER_SIZE = 0x40000;
  static constexpr int MAX_VERTEXES = 1024;
  static constexpr int MAX_INDEXES = 1536;
  // A quad command: code, x, y, w, h, four 16-bit texture coordinates, the material's pointer-sized
  // slot (8 bytes on x86-64) and a 16-bit angle.
  static constexpr int QUAD_COMMAND_SIZE = 4 + 16 + 8 + static_cast<int>(sizeof(void*)) + 2;

  // Texture coordinates as value x 4096 in 16 bits (truncated); wider values wrap as 16 bits do,
  // far outside the range (or not a number) they are 0.
  static int16_t PackST(float v) {
    const float scaled = v * 4096.0f;
    if (scaled > -2147483648.0f && scaled < 2147483647.0f) {
      return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(scaled))));
    }
    return 0;
  }
  // Degrees as a 16-bit fraction of a turn: 360 degrees wraps to 0.
  static uint16_t PackAngle(float degrees) {
    if (degrees == 0.0f) {
      return 0;
    }
    return PackAngleSlow(degrees);
  }
  static uint16_t PackAngleSlow(float degrees);

  zuGuiModel();
  zuGuiModel(const zuGuiModel&) = delete;
  zuGuiModel& operator=(const zuGuiModel&) = delete;
  ~zuGuiModel();

  // Reserves size bytes at the end of the write buffer; null (with a warning, and an end command
  // written where the command would have started) when it does not fit.
  uint8_t* AllocCommandBuffer(int size) {
    const int used = writeBuffer->used;
    if (used + size + 4 > COMMAND_BUFFER_SIZE - 1) {
      return Overflowed();
    }
    writeBuffer->used = used + size;
    return writeBuffer->data + used;
  }

  // Recorders, one a command.
  void EndCommand();
  void AddBreakCommand();
  // The matrix flag is stored in a 32-bit slot.
  void BeginWorldCommand(const float matrix[16], int viewNumber, bool worldFlag);
  void BeginFullScreenCommand();
  void ColorCommand(uint32_t packedColour);
  void RegisterCommand(int index, float value);
  void RegistersCommand(const float values[8]);
  void ClippingCommand(bool enable);
  void PushClipRectCommand(const float rect[4]);
  void PopClipRectCommand();
  // Codes 11, 12 and 13 (the flag word only with 13); recorded on every quad the 2D draws, so inline.
  void MaterialCommand(int code, float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                       const kyMaterial* material, int surfaceFlags, float angle) {
    const bool withFlags = code == GUI_CMD_MATERIAL_FLAGS;
    uint8_t* at = AllocCommandBuffer(QUAD_COMMAND_SIZE + (withFlags ? 4 : 0));
    if (!at) return;
    const quadCommand_t q = {code, x, y, w, h, {PackST(s1), PackST(t1), PackST(s2), PackST(t2)}, material};
    memcpy(at, &q, sizeof(q));
    uint8_t* tail = at + sizeof(q);
    if (withFlags) {
      const int32_t flags = surfaceFlags;
      memcpy(tail, &flags, 4);
      tail += 4;
    }
    const uint16_t packedAngle = PackAngle(angle);
    memcpy(tail, &packedAngle, 2);
    if (commandLog) Logged(at);
  }
  void PolygonCommand(const kyWinding2D& winding, const kyMaterial* material);
  void PolygonExCommand(const kyWinding2D& winding, const kyMaterial* material, float x, float y, float w, float h);
  void FontCommand(int handle);
  void FontSizeCommand(int pointSize);
  void TextCommand(const wchar_t* text, const float rect[4], int flags);
  void ClippedCornersCommand(float x, float y, float w, float h, float s1, float t1, float s2, float t2, float c1,
                             float c2, float c3, float c4, const kyMaterial* material, float angle);

  // Empties the write buffer.
  void Clear();
  // Hands the write buffer to the replay and runs the font manager's per-frame maintenance.
  void SwapBuffers();
  int GetCommandBufferSize() const { return writeBuffer->used; }

  // Replays one full-screen sequence of the read buffer (a negative limit: no limit) into a 2D view
  // and draws it at once.
  void EmitFullScreen(int limit);
  // Replays world sequences up to the next break into the current 3D view.
  void EmitToCurrentView();

  // Font renderer targets.
  void AddGlyphQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                    const kyMaterial* material, uint32_t colour, int surfaceFlags);
  void AddClippedGlyphQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                           const kyMaterial* material, uint32_t colour, int surfaceFlags);

  // The read buffer's bytes and replay position (the stream as the back end sees it).
  const uint8_t* GetReadData() const { return readBuffer->data; }
  int GetReadSize() const { return readBuffer->used; }
  int GetReadPosition() const { return readBuffer->readPos; }
  const uint8_t* GetWriteData() const { return writeBuffer->data; }

  // Decodes the command at data into one readable line ("quad 0 0 640 480 ..."); returns its size
  // in bytes, 0 for an unknown code or one that runs past end.
  static int DescribeCommand(const uint8_t* data, const uint8_t* end, std::string& line);
  // While set, every recorded command is also appended to the list as its line.
  void SetCommandLog(std::vector<std::string>* log) { commandLog = log; }

  // Screen size in pixels the replay snaps glyphs to (the render system's frame size).
  static int GetScreenWidth();
  static int GetScreenHeight();

private:
#pragma pack(push, 1)
  struct quadCommand_t {
    int32_t code;
    float x, y, w, h;
    int16_t st[4];
    const kyMaterial* material;
  };
#pragma pack(pop)
  static_assert(sizeof(quadCommand_t) == QUAD_COMMAND_SIZE - 2, "quad command layout");

  struct commandBuffer_t {
    uint8_t data[COMMAND_BUFFER_SIZE];
    int used = 0;
    int readPos = 0;
  };

  uint8_t* Overflowed();
  bool Replay();
  void ResetReplayState();
  void FinishSurface();
  void PrepareBatch(int newVerts, int newIndexes, const kyMaterial* material, int surfaceFlags) {
    if (numIndexes + newIndexes > MAX_INDEXES - 1 || numVertexes + newVerts > MAX_VERTEXES - 1 ||
        material != batchMaterial || surfaceFlags != batchFlags) {
      NewBatch(material, surfaceFlags);
    }
  }
  void NewBatch(const kyMaterial* material, int surfaceFlags);
  void AddQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, const kyMaterial* material,
               int surfaceFlags, float angle, const float* corners);
  // An unrotated quad with its texture coordinates as the stream holds them (four 16-bit fields).
  void AddQuadFixed(float x, float y, float w, float h, uint64_t st, const kyMaterial* material);
  void AddPolygon(const kyWinding2D& winding, const kyMaterial* material, int surfaceFlags);
  bool ClipRect(float& x, float& y, float& w, float& h, float& s1, float& t1, float& s2, float& t2, float* corners);
  void AddSurfacesToView(viewDef_t& view, const float* modelMatrix, const float* modelView, bool worldFlag);
  void Logged(const uint8_t* command);

  commandBuffer_t* buffers;
  commandBuffer_t* writeBuffer;
  commandBuffer_t* readBuffer;

  // Batch under construction.
  const kyMaterial* batchMaterial = nullptr;
  int batchFlags = 0;
  float registers[12] = {};

  std::vector<guiModelSurface_t> surfaces;
  // Finished geometry of the current replay.
  std::vector<kyDrawVert> finishedVertexes;
  std::vector<uint16_t> finishedIndexes;

  uint16_t indexes[MAX_INDEXES];
  int numIndexes = 0;
  kyDrawVert* vertexes;
  int numVertexes = 0;

  uint32_t colour = 0x01010101;
  bool clipping = true;
  struct clipRect_t {
    float left, top, right, bottom;
  };
  std::vector<clipRect_t> clipStack;
  alignas(16) float worldMatrix[16] = {};
  int viewNumber = 0;
  bool worldFlag = false;
  float horizontalScale = 1.0f;
  std::vector<wchar_t> replayText;
  std::vector<std::string>* commandLog = nullptr;
};

// The GUI model of the render system; every 2D command of the frame goes into it.
zuGuiModel* R_GetGuiModel();
