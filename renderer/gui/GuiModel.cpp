// Recording of the 2D command stream and its readable description.
#include "renderer/gui/GuiModel.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/geometry/Winding2D.h"
#include "corelib/host/Common.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/gui/DeviceContextLocal.h"
#include "renderer/gui/FontManager.h"
#include "renderer/gui/GuiCommandReader.h"

namespace {

// Commands are packed byte streams; fields are copied, never read in place, so nothing depends on
// the alignment a previous command left. Materials take a pointer-sized slot.
class kyCommandWriter {
public:
  // Nothing here checks bounds: at must point to a block from AllocCommandBuffer whose size
  // already counts every Put that follows. A field added to a recorder has to be added to its size
  // as well, or the write runs over the space behind the command.
  explicit kyCommandWriter(uint8_t* at) : p(at) {}
  template <class T>
  void Put(const T& v) {
    // T alone decides how many bytes go into the stream, which is why callers spell it out:
    // Put<int32_t> keeps a code or a bool at 4 bytes whatever type the argument has.
    memcpy(p, &v, sizeof(T));
    p += sizeof(T);
  }
  // The winding's count, then its positions, then its texture coordinates.
  void PutPoints(const kyWinding2D& w) {
    // Takes 4 + n * 16 bytes, the amount both polygon recorders reserve: 8 for each position and 8
    // for each texture coordinate pair.
    const int n = w.GetNumPoints();
    Put<int32_t>(n);
    for (int i = 0; i < n; i++) {
      Put<float>(w.p[i].x);
      Put<float>(w.p[i].y);
    }
    for (int i = 0; i < n; i++) {
      Put<float>(w.st[i].x);
      Put<float>(w.st[i].y);
    }
  }

private:
  uint8_t* p;
};

// Fixed point with 11 fraction bits, truncated toward zero: 1.5 gives 3072, which DescribeCommand
// divides by 2048 to get 1.5 again. Only the low 16 bits stay, so 16.0 gives 32768 and reads back
// as -16.
int16_t PackCorner(float v) {
  const float scaled = v * 2048.0f;
  // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
  // Converting such values to int32_t would be undefined behaviour.
  if (!(scaled > -2147483648.0f && scaled < 2147483647.0f)) {
    return 0;
  }
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(scaled))));
}

// The pointer itself is recorded, not the material's name, so a material has to stay alive as long
// as a command naming it can still be read.
constexpr int MATERIAL_SLOT = sizeof(const kyMaterial*);
constexpr int QUAD_COMMAND_SIZE = zuGuiModel::QUAD_COMMAND_SIZE;

}  // namespace

uint16_t zuGuiModel::PackAngleSlow(float degrees) {
  // The remainder keeps the sign and stays below one turn, so the scaled value fits an int32_t.
  // The cast to 16 bits then folds negative angles into the positive turn: 90 gives 16384, and -90
  // gives -16384, stored as 49152, which is 270 degrees.
  const double turns = std::fmod(static_cast<double>(degrees), 360.0);
  // Only NaN differs from itself; an infinite angle ends here too, since its fmod is NaN.
  if (!(turns == turns)) {
    return 0;
  }
  return static_cast<uint16_t>(static_cast<int32_t>(turns * 65536.0 / 360.0));
}

// The render system's frame size; the virtual screen's before the first frame.
int zuGuiModel::GetScreenWidth() {
  const int w = renderSystem ? renderSystem->GetScreenWidth() : 0;
  return w > 0 ? w : 640;
}
int zuGuiModel::GetScreenHeight() {
  const int h = renderSystem ? renderSystem->GetScreenHeight() : 0;
  return h > 0 ? h : 480;
}

zuGuiModel::zuGuiModel()
    : zuFontRendererInstance<zuGuiModel>(this, &zuGuiModel::AddGlyphQuad, &zuGuiModel::AddClippedGlyphQuad) {
  buffers = new commandBuffer_t[2];
  readBuffer = &buffers[0];
  writeBuffer = &buffers[1];
  writeAt = writeBuffer->data;
  // The limit lies 5 bytes before the end of the data. AllocCommandBuffer never moves writeAt past
  // it, so the 4-byte end marker that Overflowed writes at writeAt fits even when the buffer is
  // full.
  writeLimit = writeBuffer->data + COMMAND_BUFFER_SIZE - 1 - 4;
  surfaces.reserve(16);
  clipStack.reserve(16);
  worldClipSave.reserve(16);
}

zuGuiModel::~zuGuiModel() { delete[] buffers; }

// Ends the stream where the refused command would have begun, so a reader stops there instead of
// running into old bytes. writeAt does not move: the marker is not counted in the buffer size, and
// a later, smaller command that still fits overwrites it. The null result makes the recorder drop
// its command.
uint8_t* zuGuiModel::Overflowed() {
  kyLib::common->Warning("zuGuiModel::AllocCommandBuffer : Command buffer overflowed.");
  const int32_t end = GUI_CMD_END;
  memcpy(writeAt, &end, sizeof(end));
  return nullptr;
}

// Has to run after the whole command is written and before the next one is reserved, because
// writeAt serves as the command's end. A command DescribeCommand refuses, such as a polygon of
// more than 32 points, is recorded but gets no line.
void zuGuiModel::Logged(const uint8_t* command) {
  std::string line;
  if (DescribeCommand(command, writeAt, line) > 0) {
    commandLog->push_back(line);
  }
}

// A quad that may not fit, or that the command log wants to see.
void zuGuiModel::MaterialCommandChecked(int code, float x, float y, float w, float h, float s1, float t1, float s2,
                                        float t2, const kyMaterial* material, int surfaceFlags, float angle) {
  // MaterialCommand has not moved writeAt when it comes here, so the space is reserved once. The
  // reservation repeats the size test and, on failure, gives the warning and the end marker.
  uint8_t* at = AllocCommandBuffer(QUAD_COMMAND_SIZE + (code == GUI_CMD_MATERIAL_FLAGS ? 4 : 0));
  if (!at) return;
  WriteMaterialCommand(at, code, x, y, w, h, s1, t1, s2, t2, material, surfaceFlags, angle);
  if (commandLog) Logged(at);
}

// A command with no payload.
#define RECORD_SIMPLE(code)                          \
  do {                                               \
    uint8_t* at = AllocCommandBuffer(4);             \
    if (!at) return;                                 \
    kyCommandWriter(at).Put<int32_t>(code);          \
    if (commandLog) Logged(at);                      \
  } while (0)

// The return inside the macro leaves the recorder itself, so a full buffer skips both the write
// and the log.
void zuGuiModel::EndCommand() { RECORD_SIMPLE(GUI_CMD_END); }
void zuGuiModel::AddBreakCommand() { RECORD_SIMPLE(GUI_CMD_BREAK); }
void zuGuiModel::BeginFullScreenCommand() { RECORD_SIMPLE(GUI_CMD_BEGIN_FULLSCREEN); }
void zuGuiModel::ClippingCommand(bool enable) { RECORD_SIMPLE(enable ? GUI_CMD_CLIP_ON : GUI_CMD_CLIP_OFF); }
void zuGuiModel::PopClipRectCommand() { RECORD_SIMPLE(GUI_CMD_POP_CLIP); }

void zuGuiModel::BeginWorldCommand(const float matrix[16], int view, bool flag) {
  uint8_t* at = AllocCommandBuffer(4 + 64 + 4 + 4);
  if (!at) return;
  kyCommandWriter w(at);
  w.Put<int32_t>(GUI_CMD_BEGIN_WORLD);
  for (int i = 0; i < 16; i++) w.Put<float>(matrix[i]);
  w.Put<int32_t>(view);
  w.Put<int32_t>(flag ? 1 : 0);
  if (commandLog) Logged(at);
}

void zuGuiModel::ColorCommand(uint32_t packed) {
  uint8_t* at = AllocCommandBuffer(8);
  if (!at) return;
  kyCommandWriter w(at);
  w.Put<int32_t>(GUI_CMD_COLOR);
  w.Put<uint32_t>(packed);
  if (commandLog) Logged(at);
}

void zuGuiModel::RegisterCommand(int index, float value) {
  uint8_t* at = AllocCommandBuffer(12);
  if (!at) return;
  kyCommandWriter w(at);
  w.Put<int32_t>(GUI_CMD_REGISTER);
  w.Put<int32_t>(index);
  w.Put<float>(value);
  if (commandLog) Logged(at);
}

void zuGuiModel::RegistersCommand(const float values[8]) {
  uint8_t* at = AllocCommandBuffer(4 + 32);
  if (!at) return;
  kyCommandWriter w(at);
  w.Put<int32_t>(GUI_CMD_REGISTERS);
  for (int i = 0; i < 8; i++) w.Put<float>(values[i]);
  if (commandLog) Logged(at);
}

void zuGuiModel::PushClipRectCommand(const float rect[4]) {
  uint8_t* at = AllocCommandBuffer(20);
  if (!at) return;
  kyCommandWriter w(at);
  w.Put<int32_t>(GUI_CMD_PUSH_CLIP);
  for (int i = 0; i < 4; i++) w.Put<float>(rect[i]);
  if (commandLog) Logged(at);
}

void zuGuiModel::ClippedCornersCommand(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                       float c1, float c2, float c3, float c4, const kyMaterial* material,
                                       float angle) {
  // The 8 extra bytes are the four packed corners. They sit between the texture coordinates and
  // the material, which moves the material slot from offset 28 to 36 compared with the other quad
  // commands.
  uint8_t* at = AllocCommandBuffer(QUAD_COMMAND_SIZE + 8);
  if (!at) return;
  kyCommandWriter c(at);
  c.Put<int32_t>(GUI_CMD_CLIPPED_CORNERS);
  c.Put<float>(x);
  c.Put<float>(y);
  c.Put<float>(w);
  c.Put<float>(h);
  c.Put<int16_t>(zuGuiModel::PackST(s1));
  c.Put<int16_t>(zuGuiModel::PackST(t1));
  c.Put<int16_t>(zuGuiModel::PackST(s2));
  c.Put<int16_t>(zuGuiModel::PackST(t2));
  c.Put<int16_t>(PackCorner(c1));
  c.Put<int16_t>(PackCorner(c2));
  c.Put<int16_t>(PackCorner(c3));
  c.Put<int16_t>(PackCorner(c4));
  c.Put<const kyMaterial*>(material);
  c.Put<uint16_t>(zuGuiModel::PackAngle(angle));
  if (commandLog) Logged(at);
}

void zuGuiModel::PolygonCommand(const kyWinding2D& winding, const kyMaterial* material) {
  const int n = winding.GetNumPoints();
  // With 8-byte pointers a triangle takes 4 + 8 + 4 + 48 = 64 bytes.
  uint8_t* at = AllocCommandBuffer(4 + MATERIAL_SLOT + 4 + n * 16);
  if (!at) return;
  kyCommandWriter c(at);
  c.Put<int32_t>(GUI_CMD_POLYGON);
  c.Put<const kyMaterial*>(material);
  c.PutPoints(winding);
  if (commandLog) Logged(at);
}

void zuGuiModel::PolygonExCommand(const kyWinding2D& winding, const kyMaterial* material, float x, float y, float w,
                                  float h) {
  const int n = winding.GetNumPoints();
  // The 16 extra bytes are x, y, w and h, placed before the point count, so the two polygon codes
  // cannot share one read path without testing the code.
  uint8_t* at = AllocCommandBuffer(4 + MATERIAL_SLOT + 16 + 4 + n * 16);
  if (!at) return;
  kyCommandWriter c(at);
  c.Put<int32_t>(GUI_CMD_POLYGON_EX);
  c.Put<const kyMaterial*>(material);
  c.Put<float>(x);
  c.Put<float>(y);
  c.Put<float>(w);
  c.Put<float>(h);
  c.PutPoints(winding);
  if (commandLog) Logged(at);
}

void zuGuiModel::FontCommand(int handle) {
  uint8_t* at = AllocCommandBuffer(8);
  if (!at) return;
  kyCommandWriter c(at);
  c.Put<int32_t>(GUI_CMD_FONT);
  c.Put<int32_t>(handle);
  if (commandLog) Logged(at);
}

void zuGuiModel::FontSizeCommand(int pointSize) {
  uint8_t* at = AllocCommandBuffer(8);
  if (!at) return;
  kyCommandWriter c(at);
  c.Put<int32_t>(GUI_CMD_FONT_SIZE);
  c.Put<int32_t>(pointSize);
  if (commandLog) Logged(at);
}

void zuGuiModel::TextCommand(const wchar_t* text, const float rect[4], int flags) {
  int n = 0;
  while (text[n]) {
    n++;
  }
  // A text that alone cannot fit is refused before its size is computed in int.
  if (n > COMMAND_BUFFER_SIZE / 4) {
    kyLib::common->Warning("zuGuiModel::AllocCommandBuffer : Command buffer overflowed.");
    return;
  }
  uint8_t* at = AllocCommandBuffer(4 + 16 + 4 + 4 + n * 4 + 4);
  if (!at) return;
  kyCommandWriter c(at);
  c.Put<int32_t>(GUI_CMD_TEXT);
  for (int i = 0; i < 4; i++) c.Put<float>(rect[i]);
  c.Put<int32_t>(flags);
  c.Put<int32_t>(n);
  // Runs through the terminator, which the stored count n leaves out: "Hi" has count 2 and takes
  // 32 + 2 * 4 = 40 bytes. Each character is widened to 32 bits, so the layout does not depend on
  // the size of wchar_t.
  for (int i = 0; i <= n; i++) c.Put<uint32_t>(static_cast<uint32_t>(text[i]));
  if (commandLog) Logged(at);
}

#undef RECORD_SIMPLE

void zuGuiModel::Clear() {
  writeAt = writeBuffer->data;
  writeBuffer->readPos = 0;
  writeBuffer->worldPos = 0;
}

void zuGuiModel::SwapBuffers() {
  // The size has to be taken before the pointers change places, since it is measured from writeAt
  // to the start of the current write buffer.
  writeBuffer->used = GetCommandBufferSize();
  commandBuffer_t* t = writeBuffer;
  writeBuffer = readBuffer;
  readBuffer = t;
  readBuffer->readPos = 0;
  readBuffer->worldPos = 0;
  // Recording resumes behind what the returned buffer held when it was last handed over. Clear has
  // to be called before a new frame is recorded, or its commands are appended to those old ones.
  writeAt = writeBuffer->data + writeBuffer->used;
  writeLimit = writeBuffer->data + COMMAND_BUFFER_SIZE - 1 - 4;
  readAspectScale = deviceContext ? deviceContext->GetAspectRatioScale() : 1.0f;
  readDisplayAspect = zuDeviceContextLocal::DisplayAspect();
  if (fontManager) {
    fontManager->ReloadFonts();
  }
}

// ---- description

namespace {

const char* NameOf(const kyMaterial* m) { return m ? m->GetName() : "(null)"; }

std::string Format(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
std::string Format(const char* fmt, ...) {
  // Longer output is cut to 1023 characters; vsnprintf still terminates it.
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  return text;
}

}  // namespace

// Mirrors the recorders field by field, so a change of layout must be made on both sides. The
// reads need no checks of their own: the reader returns zeros past the end and remembers it, and
// the last line turns that into 0. On a 0 result, line may hold a partial description.
int zuGuiModel::DescribeCommand(const uint8_t* data, const uint8_t* end, std::string& line) {
  kyGuiCommandReader r(data, end);
  const int32_t code = r.Get<int32_t>();
  switch (code) {
    case GUI_CMD_END: line = "end"; break;
    case GUI_CMD_BREAK: line = "break"; break;
    case GUI_CMD_BEGIN_WORLD: {
      float m[16];
      // The matrix is not printed but must be read, to bring the reader to the fields behind it
      // and to count its 64 bytes in the size.
      for (float& f : m) f = r.Get<float>();
      const int view = r.Get<int32_t>();
      const int flag = r.Get<int32_t>();
      line = Format("world %d %d", view, flag);
      break;
    }
    case GUI_CMD_BEGIN_FULLSCREEN: line = "begin"; break;
    case GUI_CMD_COLOR: {
      const uint32_t c = r.Get<uint32_t>();
      line = Format("color %g %g %g %g", (c & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, ((c >> 16) & 255) / 255.0f,
                    (c >> 24) / 255.0f);
      break;
    }
    case GUI_CMD_REGISTER: {
      // Read into a variable first because the order in which function arguments are evaluated is
      // unspecified; two reads in one call could swap the fields.
      const int index = r.Get<int32_t>();
      line = Format("register %d %g", index, r.Get<float>());
      break;
    }
    case GUI_CMD_REGISTERS: {
      line = "registers";
      for (int i = 0; i < 8; i++) line += Format(" %g", r.Get<float>());
      break;
    }
    case GUI_CMD_CLIP_ON: line = "clip on"; break;
    case GUI_CMD_CLIP_OFF: line = "clip off"; break;
    case GUI_CMD_PUSH_CLIP: {
      line = "pushclip";
      for (int i = 0; i < 4; i++) line += Format(" %g", r.Get<float>());
      break;
    }
    case GUI_CMD_POP_CLIP: line = "popclip"; break;
    case GUI_CMD_MATERIAL:
    case GUI_CMD_CLIPPED_MATERIAL:
    case GUI_CMD_MATERIAL_FLAGS:
    case GUI_CMD_CLIPPED_CORNERS: {
      static const char* const names[] = {"material", "clippedmaterial", "materialflags"};
      // The table index relies on codes 11, 12 and 13 being consecutive; the corners command has
      // code 18 and is named apart.
      line = code == GUI_CMD_CLIPPED_CORNERS ? "clippedcorners" : names[code - GUI_CMD_MATERIAL];
      for (int i = 0; i < 4; i++) line += Format(" %g", r.Get<float>());
      for (int i = 0; i < 4; i++) line += Format(" %g", r.Get<int16_t>() / 4096.0f);
      if (code == GUI_CMD_CLIPPED_CORNERS) {
        for (int i = 0; i < 4; i++) line += Format(" %g", r.Get<int16_t>() / 2048.0f);
      }
      line += Format(" %s", NameOf(r.Get<const kyMaterial*>()));
      if (code == GUI_CMD_MATERIAL_FLAGS) line += Format(" %d", r.Get<int32_t>());
      // The sign is lost in packing, so an angle recorded as -90 prints as 270.
      line += Format(" %g", r.Get<uint16_t>() * 360.0f / 65536.0f);
      break;
    }
    case GUI_CMD_POLYGON:
    case GUI_CMD_POLYGON_EX: {
      line = code == GUI_CMD_POLYGON ? "polygon" : "polygonex";
      line += Format(" %s", NameOf(r.Get<const kyMaterial*>()));
      if (code == GUI_CMD_POLYGON_EX) {
        for (int i = 0; i < 4; i++) line += Format(" %g", r.Get<float>());
      }
      const int n = r.Get<int32_t>();
      // Keeps 2 * n within the 64 floats of each array below.
      if (n < 0 || n > 32) return 0;
      line += Format(" %d", n);
      float xy[64], st[64];
      for (int i = 0; i < 2 * n; i++) xy[i] = r.Get<float>();
      for (int i = 0; i < 2 * n; i++) st[i] = r.Get<float>();
      for (int i = 0; i < n; i++) line += Format(" %g,%g:%g,%g", xy[2 * i], xy[2 * i + 1], st[2 * i], st[2 * i + 1]);
      break;
    }
    case GUI_CMD_FONT: line = Format("font %d", r.Get<int32_t>()); break;
    case GUI_CMD_FONT_SIZE: line = Format("fontsize %d", r.Get<int32_t>()); break;
    case GUI_CMD_TEXT: {
      line = "text";
      for (int i = 0; i < 4; i++) line += Format(" %g", r.Get<float>());
      line += Format(" %d \"", r.Get<int32_t>());
      const int n = r.Get<int32_t>();
      // The same bound as in TextCommand; it keeps a damaged count from driving a huge loop.
      if (n < 0 || n > COMMAND_BUFFER_SIZE / 4) return 0;
      for (int i = 0; i <= n; i++) {
        const uint32_t ch = r.Get<uint32_t>();
        // The terminator is read so that the returned size includes it, but it is not printed.
        // Characters outside ASCII become a question mark.
        if (i < n) line += ch < 128 ? static_cast<char>(ch) : '?';
      }
      line += '"';
      break;
    }
    default: return 0;
  }
  return r.Bad() ? 0 : static_cast<int>(r.Position() - data);
}

// The render system's GUI model, made on first use so that 2D recording works before and without
// renderer start-up (a dedicated server, the framework's own tests).
zuGuiModel* R_GetGuiModel() {
  // The static is the pointer, initialised once even if threads race for the first call. The model
  // lives on the heap, so program exit does not destroy it by itself and late callers still find
  // it.
  static zuGuiModel* model = new zuGuiModel;
  return model;
}
