// Compiling a sheet: its image windings rasterised into the diffuse, local, specular and height
// images, and its surface-type windings written as a surface-type map declaration.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "corelib/Lib.h"
#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "framework/decls/DeclManager.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/Image.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/WindowedGameTool.h"
#include "tools/sheets/ImageWinding.h"
#include "tools/sheets/SheetDocumentProperties.h"
#include "tools/sheets/SheetWnd.h"

namespace {

struct output_t {
  const char* suffix;
  zuProperties::zuPropertyValue<bool> zuSheetDocumentProperties::*enabled;
};
const output_t outputs[4] = {{"_d", &zuSheetDocumentProperties::outputDiffuse},
                             {"_local", &zuSheetDocumentProperties::outputLocal},
                             {"_s", &zuSheetDocumentProperties::outputSpecular},
                             {"_h", &zuSheetDocumentProperties::outputHeightmap}};

const unsigned char missingTexel[4] = {255, 0, 0, 255};

// The URL without its extension (from its last "." after its last separator).
std::string WithoutExtension(const kyStr& url) {
  kyStr stem = url;
  stem.StripFileExtension();
  return stem.c_str();
}

// The task stack outside a batch compile.
zuWindowedGameTool* Tasks() { return CSheetWnd::editor.batchCompile ? nullptr : CSheetWnd::editor.tool; }

// Both sides within 1 .. MAX_OUTPUT_SIZE; else a warning naming the document.
bool OutputSizeIsValid(const kyVec2& size, const char* document) {
  const bool valid = size.x >= 1.0f && size.x < static_cast<float>(CSheetWnd::MAX_OUTPUT_SIZE + 1) && size.y >= 1.0f &&
                     size.y < static_cast<float>(CSheetWnd::MAX_OUTPUT_SIZE + 1);
  if (!valid) {
    kyLib::Warning("CSheetWnd::Compile: '%s': outputSize ( %s ) is outside 1 to %d; nothing compiled", document,
                   zuSheetNumbers(size.ToFloatPtr(), 2).c_str(), CSheetWnd::MAX_OUTPUT_SIZE);
  }
  return valid;
}

}  // namespace

void CSheetWnd::Compile(int flags) {
  const kyStr& url = properties->outputURL.Get();
  if (url.IsEmpty()) {
    if (editor.batchCompile) {
      kyLib::Warning("%s: skipping output due to empty output URL", fileName.c_str());
    } else {
      AfxMessageBox("Please choose a filename for output.", MB_ICONINFORMATION);
      ShowDocumentProperties();
    }
    return;
  }
  if (!OutputSizeIsValid(properties->outputSize.Get(), fileName.c_str())) return;
  zuWindowedGameTool* tasks = Tasks();
  if (tasks) {
    kyStr title;
    title.Format("Compiling '%s'", url.c_str());
    tasks->PushTask(title.c_str(), 0, 0);
    tasks->AllowTaskCancel(true);
  }
  BeginWaitCursor();
  if (!editor.batchCompile) Save();
  bool result = true;
  if (flags & COMPILE_IMAGES) result = CompileImages();
  if (tasks) tasks->AllowTaskCancel(false);
  if (result && (flags & COMPILE_SURFACE_TYPES)) CompileSurfaceTypes();
  EndWaitCursor();
  if (tasks) tasks->PopTask();
}

void CSheetWnd::Rasterize(zuSheetWinding* winding, unsigned char* buffer, int width, int height, int channels) const {
  // A winding on one line covers no pixel (its point test would take the whole line, or with one
  // point the whole sheet).
  if (!winding->SpansArea()) return;
  auto* image = static_cast<zuSheetWinding_Image*>(winding);
  auto put = [&](int x, int y) {
    const unsigned char* texel = image->SampleImage(x, y);
    unsigned char* pixel =
        buffer + static_cast<size_t>(channels) * (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) +
                                                  static_cast<size_t>(x));
    std::memcpy(pixel, texel ? texel : missingTexel, static_cast<size_t>(channels));
  };
  auto inside = [&](int x, int y) {
    return winding->ContainsPoint(kyVec2(static_cast<float>(x), static_cast<float>(y)), 0.0f);
  };
  if (compileScansWholeSheet) {
    for (int x = 0; x < width; x++) {
      for (int y = 0; y < height; y++) {
        if (inside(x, y)) put(x, y);
      }
    }
    return;
  }
  // No pixel outside the points' bounds passes the containment test. Within a row each edge's test
  // changes its answer once at most (its distance grows or falls with x, and rounding keeps that
  // order), so the pixels that pass every edge are one run: found from both ends, the pixels between
  // pass without being asked.
  kyVec2 bounds[2];
  winding->GetPoints().GetBounds(bounds);
  if (!(bounds[0].x <= bounds[1].x && bounds[0].y <= bounds[1].y)) return;
  auto clamped = [](float v, int lo, int hi) {
    return v <= static_cast<float>(lo) ? lo : v >= static_cast<float>(hi) ? hi : static_cast<int>(v);
  };
  const int x0 = clamped(std::floor(bounds[0].x), 0, width);
  const int y0 = clamped(std::floor(bounds[0].y), 0, height);
  const int x1 = clamped(std::ceil(bounds[1].x), -1, width - 1);
  const int y1 = clamped(std::ceil(bounds[1].y), -1, height - 1);
  for (int y = y0; y <= y1; y++) {
    int first = x0;
    while (first <= x1 && !inside(first, y)) first++;
    if (first > x1) continue;
    int last = x1;
    while (last > first && !inside(last, y)) last--;
    for (int x = first; x <= last; x++) put(x, y);
  }
}

bool CSheetWnd::CompileImages() {
  const kyVec2& size = properties->outputSize.Get();
  if (!OutputSizeIsValid(size, fileName.c_str())) return false;
  std::vector<zuSheetWinding*> images;
  for (zuSheetWinding* w : Windings()) {
    if (w->IsType(zuSheetWinding_Image::Type)) images.push_back(w);
  }
  SortInto(drawing, zuSheetWinding::LINK_DRAW, true, images);
  std::vector<zuSheetWinding_Image*> listed;
  for (zuSheetWinding* w = drawing.Next(); w; w = w->GetLink(zuSheetWinding::LINK_DRAW).Next()) {
    listed.push_back(static_cast<zuSheetWinding_Image*>(w));
  }
  zuWindowedGameTool* tasks = Tasks();
  if (tasks) tasks->PushTask("Initializing geometry", 0, static_cast<int>(listed.size()));
  for (zuSheetWinding_Image* w : listed) {
    w->BuildTriangles();
    if (tasks) tasks->StepTask();
  }
  if (tasks) tasks->PopTask();

  const int width = static_cast<int>(size.x), height = static_cast<int>(size.y);
  const int channels = properties->outputAlpha.Get() ? 4 : 3;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
  unsigned char* buffer = new (std::nothrow) unsigned char[bytes];
  if (!buffer) {
    AfxMessageBox("Couldn't allocate memory for output buffer. Try restarting the engine and make sure your outputSize "
                  "isn't too big.",
                  MB_ICONERROR);
    return false;
  }
  const zuColor3& grid = properties->gridBackground.Get();
  auto toByte = [](float v) { return static_cast<unsigned char>(std::min(std::max(v * 255.0f, 0.0f), 255.0f)); };
  const unsigned char backgrounds[4][4] = {{toByte(grid.r), toByte(grid.g), toByte(grid.b), 255},
                                           {128, 128, 255, 255},
                                           {0, 0, 0, 255},
                                           {0, 0, 0, 255}};
  const std::string url = properties->outputURL.Get().c_str();
  const std::string stem = WithoutExtension(properties->outputURL.Get());
  const std::string extension = stem.size() < url.size() ? url.substr(stem.size()) : ".tga";
  bool cancelled = false;
  for (int o = 0; o < 4 && !cancelled; o++) {
    if (!(properties->*outputs[o].enabled).Get()) continue;
    const std::string name = stem + outputs[o].suffix + extension;
    int pushed = 0;
    if (tasks) {
      kyStr title;
      title.Format("Outputting '%s'", name.c_str());
      tasks->PushTask(title.c_str(), 0, classMap.NumWindings());
      pushed++;
    }
    // One pixel, then the filled part copied onto the rest in doubling pieces.
    std::memcpy(buffer, backgrounds[o], static_cast<size_t>(channels));
    for (size_t filled = static_cast<size_t>(channels); filled < bytes;) {
      const size_t piece = std::min(filled, bytes - filled);
      std::memcpy(buffer + filled, buffer, piece);
      filled += piece;
    }
    for (zuSheetWinding_Image* w : listed) w->LoadImageBytes(outputs[o].suffix);
    for (zuSheetWinding_Image* w : listed) {
      if (cancelled) break;
      Rasterize(w, buffer, width, height, channels);
      w->FreeImageBytes();
      if (tasks) {
        tasks->StepTask();
        cancelled = tasks->TaskCanceled();
      }
    }
    if (!cancelled) {
      if (tasks) {
        kyStr title;
        title.Format("Writing '%s'", name.c_str());
        tasks->PushTask(title.c_str(), 0, 0);
        pushed++;
      }
      if (!IsSafeRelativePath(name.c_str())) {
        kyLib::Warning("CSheetWnd::CompileImages: '%s' is not a file name under the save path; nothing written",
                       name.c_str());
      } else if (zuToolLib::import.imageManager) {
        zuToolLib::import.imageManager->WriteTGA(name.c_str(), buffer, width, height, channels, true, false);
      }
    }
    for (zuSheetWinding_Image* w : listed) w->FreeImageBytes();
    if (tasks) cancelled = cancelled || tasks->TaskCanceled();
    while (tasks && pushed-- > 0) tasks->PopTask();
  }
  delete[] buffer;
  return !cancelled;
}

bool CSheetWnd::CompileSurfaceTypes() {
  zuWindowedGameTool* tasks = Tasks();
  if (tasks) tasks->PushTask("Outputting surface types", 0, 0);
  const std::string mapName = WithoutExtension(properties->outputURL.Get());
  const std::string mapFile = "surfacetypes/" + mapName + ".stmap";
  kyDeclManager* decls = zuToolLib::import.declManager;
  const int type = decls ? editor.surfaceTypeMapType : -1;
  if (!IsSafeRelativePath(mapFile.c_str()) || mapName.find_first_of(" \t\r\n\"{}") != std::string::npos) {
    kyLib::Warning("CSheetWnd::CompileSurfaceTypes: '%s' is not a file name under the save path; nothing written",
                   mapFile.c_str());
  } else if (type >= 0) {
    const kyVec2& size = properties->outputSize.Get();
    kyFile_Memory text;
    zuTextUtilities* writer = zuTextUtilities::GetInstance();
    writer->ForgetFile(&text);
    kyStr line;
    line.Format("/*\n***\nDO NOT EDIT THIS MANUALLY\n%s\n***\n*/\n\n", fileName.c_str());
    writer->Write(&text, line.c_str(), true);
    line.Format("surfaceTypeMap %s {\n", mapName.c_str());
    writer->Write(&text, line.c_str(), true);
    writer->Indent(&text);
    line.Format("width\t%i\n", static_cast<int>(size.x));
    writer->Write(&text, line.c_str(), true);
    line.Format("height\t%i\n", static_cast<int>(size.y));
    writer->Write(&text, line.c_str(), true);
    writer->Write(&text, "/* areaDefs */\n\n", true);
    std::vector<zuSheetWinding*> areas;
    for (zuSheetWinding* w : Windings()) {
      if (w->IsType(zuSheetWinding_SurfaceType::Type)) areas.push_back(w);
    }
    SortInto(drawing, zuSheetWinding::LINK_DRAW, true, areas);
    for (zuSheetWinding* w = drawing.Next(); w; w = w->GetLink(zuSheetWinding::LINK_DRAW).Next()) {
      static_cast<zuSheetWinding_SurfaceType*>(w)->WriteSurfaceTypeArea(&text, size.x, size.y);
    }
    writer->Unindent(&text);
    writer->Write(&text, "}", true);
    writer->ForgetFile(&text);
    const std::string body(text.GetDataPtr(), static_cast<size_t>(text.Length()));
    kyDecl* decl = decls->FindType(type, mapName.c_str(), false);
    if (!decl) decl = decls->CreateNewDecl(type, mapName.c_str(), mapFile.c_str());
    if (decl) {
      decl->SetText(body.c_str());
      decl->ReplaceSourceFileText();
      // The map in memory follows its new text at its next use.
      decl->Invalidate();
    }
  }
  if (tasks) tasks->PopTask();
  return true;
}
