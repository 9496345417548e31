// The 2D command buffer: the device context records compact commands into the write buffer on the
// main thread; the back end replays the read buffer, batching quads, polygons and glyphs into
// surfaces of at most 1023 vertexes and 1535 indexes, full-screen or into the 3D view being drawn.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/geometry/DrawVert.h"
#include "renderer/backend/DrawView.h"
#include "renderer/gui/FontRenderer.h"

class kyMaterial;
class kyWinding2D;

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
    uint8_t* at = writeAt;
    if (size > writeLimit - at) {
      return Overflowed();
    }
    writeAt = at + size;
    return at;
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
    const int size = QUAD_COMMAND_SIZE + (code == GUI_CMD_MATERIAL_FLAGS ? 4 : 0);
    uint8_t* at = writeAt;
    if (size > writeLimit - at || commandLog) {
      MaterialCommandChecked(code, x, y, w, h, s1, t1, s2, t2, material, surfaceFlags, angle);
      return;
    }
    writeAt = at + size;
    WriteMaterialCommand(at, code, x, y, w, h, s1, t1, s2, t2, material, surfaceFlags, angle);
  }
  static void WriteMaterialCommand(uint8_t* at, int code, float x, float y, float w, float h, float s1, float t1,
                                   float s2, float t2, const kyMaterial* material, int surfaceFlags, float angle) {
    const int32_t code32 = code;
    memcpy(at, &code32, 4);
    _mm_storeu_ps(reinterpret_cast<float*>(at + 4), _mm_setr_ps(x, y, w, h));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 20), PackST4(_mm_setr_ps(s1, t1, s2, t2)));
    memcpy(at + 28, &material, sizeof(material));
    uint8_t* tail = at + 28 + sizeof(material);
    if (code == GUI_CMD_MATERIAL_FLAGS) {
      const int32_t flags = surfaceFlags;
      memcpy(tail, &flags, 4);
      tail += 4;
    }
    const uint16_t packedAngle = PackAngle(angle);
    memcpy(tail, &packedAngle, 2);
  }
  // PackST of four values at once: the conversion gives 0x80000000 for a value out of range or not
  // a number, whose low 16 bits are the 0 PackST gives.
  static __m128i PackST4(__m128 values) {
    const __m128i wide = _mm_cvttps_epi32(_mm_mul_ps(values, _mm_set1_ps(4096.0f)));
    const __m128i low = _mm_srai_epi32(_mm_slli_epi32(wide, 16), 16);
    return _mm_packs_epi32(low, low);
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
  int GetCommandBufferSize() const { return static_cast<int>(writeAt - writeBuffer->data); }

  // Replays one full-screen sequence of the read buffer (a negative limit: no limit) into a 2D view
  // and draws it at once; true when the sequence ended at a break.
  bool EmitFullScreen(int limit);
  // Replays the full-screen sequences up to the next break and steps over it: the 2D queued before
  // a scene, drawn before it. World sequences on the way are passed over and left to the scene's
  // 3D view, whose world replay starts where this one started.
  void EmitFullScreenToBreak();
  // Replays the world sequences from the world position (the start of the read buffer, or where the
  // last EmitFullScreenToBreak began) up to the next break into the current 3D view, and steps over
  // the break; full-screen sequences on the way are passed over.
  void EmitToCurrentView();

  // Font renderer targets.
  void AddGlyphQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                    const kyMaterial* material, uint32_t colour, int surfaceFlags);
  void AddClippedGlyphQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                           const kyMaterial* material, uint32_t colour, int surfaceFlags);
  void DrawGlyphs(const fontGlyphQuad_t* quads, int count, const kyMaterial* material, int surfaceFlags) override;

  // The read buffer's bytes and replay position (the stream as the back end sees it).
  const uint8_t* GetReadData() const { return readBuffer->data; }
  int GetReadSize() const { return readBuffer->used; }
  int GetReadPosition() const { return readBuffer->readPos; }
  int GetWorldPosition() const { return readBuffer->worldPos; }
  const uint8_t* GetWriteData() const { return writeBuffer->data; }

  // Decodes the command at data into one readable line ("quad 0 0 640 480 ..."); returns its size
  // in bytes, 0 for an unknown code or one that runs past end.
  static int DescribeCommand(const uint8_t* data, const uint8_t* end, std::string& line);
  // The size in bytes of the command at data, without decoding it; 0 as DescribeCommand gives it.
  static int CommandSize(const uint8_t* data, const uint8_t* end);
  // While set, every recorded command is also appended to the list as its line.
  void SetCommandLog(std::vector<std::string>* log) { commandLog = log; }

  // Screen size in pixels the replay snaps glyphs to (the render system's frame size).
  static int GetScreenWidth();
  static int GetScreenHeight();

  // A 2D vertex: no normal, the tangent along x, texture coordinates in 4.12 fixed point.
  static void SetVertex(kyDrawVert& v, float x, float y, uint32_t rgba, int16_t s, int16_t t) {
    v.position.x = x;
    v.position.y = y;
    v.position.z = 0.0f;
    memcpy(v.color, &rgba, 4);
    v.packedNormal[0] = 0;
    v.packedNormal[1] = 0;
    v.packedTangent[0] = 32767;
    v.packedTangent[1] = 0;
    v.normalSign = 2;
    v.tangentSign = 0;
    v.bitangentSign = 2;
    v.pad = 0;
    v.texCoord[0] = s;
    v.texCoord[1] = t;
  }
  // The triangles (P3, P0, P2) and (P2, P0, P1) of the quad whose first vertex is base.
  static void QuadIndexes(uint16_t* idx, uint16_t base) {
    const uint64_t b = base * 0x0001000100010001ull;
    const uint64_t first = b + 0x0002000200000003ull;  // 3, 0, 2, 2
    const uint32_t rest = static_cast<uint32_t>(b) + 0x00010000u;  // 0, 1
    memcpy(idx, &first, 8);
    memcpy(idx + 4, &rest, 4);
  }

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
    // The 2D replay's position, and the world replay's, which runs behind it: world sequences are
    // drawn into a 3D view after the 2D before that view's break.
    int readPos = 0;
    int worldPos = 0;
  };

  uint8_t* Overflowed();
  void MaterialCommandChecked(int code, float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                              const kyMaterial* material, int surfaceFlags, float angle);
  // Replays one sequence from pos; true when it ended at a break.
  bool Replay(int& pos);
  // Steps pos over one sequence (through its end command) without replaying it; a break is left
  // for the caller, an unreadable command ends the buffer.
  void SkipSequence(int& pos);
  void ResetReplayState();
  void FinishSurface();
  void PrepareBatch(int newVerts, int newIndexes, const kyMaterial* material, int surfaceFlags) {
    if (numIndexes + newIndexes > MAX_INDEXES - 1 || numVertexes + newVerts > MAX_VERTEXES - 1 ||
        material != batchMaterial || surfaceFlags != batchFlags) {
      NewBatch(material, surfaceFlags);
    }
  }
  // Replays the plain quads from q on; returns where the run ended.
  const uint8_t* ReplayQuadRun(const uint8_t* q, const uint8_t* end);
  // Makes room behind the finished geometry for a whole batch, which is written in place.
  void BatchRoom();
  void NewBatch(const kyMaterial* material, int surfaceFlags);
  void AddQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, const kyMaterial* material,
               int surfaceFlags, float angle, const float* corners);
  void AddPolygon(const kyWinding2D& winding, const kyMaterial* material, int surfaceFlags);
  bool ClipRect(float& x, float& y, float& w, float& h, float& s1, float& t1, float& s2, float& t2, float* corners);
  // The glyph quad of AddGlyphQuad, inlined into the kept-layout loop.
  void GlyphQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                 const kyMaterial* material, uint32_t colour, int surfaceFlags);
  // Adds every finished surface to the current view as a draw surface of frame memory in a space of
  // these matrices; a surface the vertex cache refuses a buffer is left out. A view drawn now (before
  // the next replay) draws from the model's arrays, any other from copies in frame memory.
  void AddSurfacesToView(const float* modelMatrix, const float* modelView, bool worldFlag, bool drawnNow);
  void Logged(const uint8_t* command);

  commandBuffer_t* buffers;
  commandBuffer_t* writeBuffer;
  commandBuffer_t* readBuffer;
  // The write buffer's end of recorded commands (its used size lives here while it is written) and
  // the last position a command may end at, which keeps room for an end marker.
  uint8_t* writeAt;
  uint8_t* writeLimit;

  // Batch under construction.
  const kyMaterial* batchMaterial = nullptr;
  int batchFlags = 0;
  float registers[12] = {};

  std::vector<guiModelSurface_t> surfaces;
  // Geometry of the current replay: the finished surfaces', then the batch under construction,
  // which is built in place behind them (never more than MAX_VERTEXES and MAX_INDEXES).
  drawVertArray_t finishedVertexes;
  drawIndexArray_t finishedIndexes;
  int batchFirstVertex = 0;
  int batchFirstIndex = 0;
  kyDrawVert* batchVertexes = nullptr;
  uint16_t* batchIndexes = nullptr;
  int numIndexes = 0;
  int numVertexes = 0;

  uint32_t colour = 0x01010101;
  bool clipping = true;
  struct clipRect_t {
    float left, top, right, bottom;
  };
  std::vector<clipRect_t> clipStack;
  // The 2D's clip stack while the world replay runs.
  std::vector<clipRect_t> worldClipSave;
  alignas(16) float worldMatrix[16] = {};
  int viewNumber = 0;
  bool worldFlag = false;
  float horizontalScale = 1.0f;
  // Screen pixels a virtual unit, which glyphs snap to; taken at the start of each replay.
  float glyphPixelScale = 1.0f;
  // The device context's aspect settings as the frame in the read buffer ended (taken at the swap):
  // the replay may run on the render thread while the next frame changes them.
  float readAspectScale = 1.0f;
  float readDisplayAspect = 1.3333334f;
  std::vector<wchar_t> replayText;
  std::vector<std::string>* commandLog = nullptr;
};

// The GUI model of the render system; every 2D command of the frame goes into it.
zuGuiModel* R_GetGuiModel();
