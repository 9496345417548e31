// The clutter model's files: the binary ".clustb" form, read when present, else the ".clust" text.
#include <memory>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Parser.h"
#include "corelib/util/Timer.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "renderer/model/ModelStuff.h"

namespace {

// Builds the surfaces of a clutter model from either of its two file forms. InitFromFile picks the
// form and hands each surface to ReadBinary or ReadText, whose bodies look up the types, size the
// instance arrays, then store the placements one by one. Both orders matter: types must be known
// before placements are distributed, and the instance count before any placement is stored. Both
// bodies start the seed at the instance count, pass it through every StoreInstance call and end
// with Finish.
constexpr const char* BINARY_ID = "Version 2";

// Reads one key word's values as floats.
void ReadFloats(kyParser& src, float* values, int count) {
  for (int i = 0; i < count; i++) values[i] = src.ParseFloat();
}

// Closes the file however the reading ends.
struct fileCloser_t {
  kyFile* file;
  ~fileCloser_t() {
    if (file && fileSystem) fileSystem->CloseFile(file);
  }
};

}  // namespace

zuStuffSurface* zuStuffSurface::ReadText(kyParser& src, int maxInstances) {
  // The unique_ptr keeps ownership until the body has returned, so an exception thrown while
  // reading frees the half-built surface. After release the caller owns it.
  std::unique_ptr<zuStuffSurface> surface(new zuStuffSurface);
  surface->ReadTextBody(src, maxInstances);
  return surface.release();
}

// Expects the opening brace to be consumed already and stops at the matching "}" or at the end of
// the text. An unknown key word is passed over as a single token.
void zuStuffSurface::ReadTextBody(kyParser& src, int maxInstances) {
  kyToken token;
  uint32_t seed = 0;
  int read = 0;
  while (src.ReadToken(&token)) {
    if (token == "}") break;
    if (token.CompareNoCase("NumInstances") == 0) {
      const int n = src.ParseInt();
      if (n > maxInstances) src.Error("%d instances announced, the file holds at most %d", n, maxInstances);
      numInstances = n;
      AllocInstances(n);
      seed = static_cast<uint32_t>(n);
      // A new count also voids an earlier list: unless another InstanceList follows, read stays 0
      // and the check at the end reports the mismatch.
      read = 0;
    } else if (token.CompareNoCase("StuffType") == 0) {
      if (src.ReadToken(&token)) FindType(token.c_str());
    } else if (token.CompareNoCase("DistanceScale") == 0) {
      distanceScale = src.ParseFloat();
    } else if (token.CompareNoCase("InstanceList") == 0) {
      if (numInstances < 0) src.Error("InstanceList before NumSprites");
      if (models.Num() == 0) src.Error("No models to distribute");
      // The loop counts in the outer variable because the check after the main loop compares it
      // with numInstances.
      for (read = 0; read < numInstances; read++) {
        src.ExpectTokenString("{");
        // These defaults stand for each key an instance leaves out: no offset, no rotation, full
        // white.
        float origin[3] = {0, 0, 0}, angles[3] = {0, 0, 0}, color[4] = {1, 1, 1, 1};
        while (src.ReadToken(&token) && token != "}") {
          if (token.CompareNoCase("Origin") == 0) {
            ReadFloats(src, origin, 3);
          } else if (token.CompareNoCase("Angles") == 0) {
            ReadFloats(src, angles, 3);
          } else if (token.CompareNoCase("Color") == 0) {
            ReadFloats(src, color, 4);
          }
        }
        StoreInstance(read, origin, angles, color, seed);
      }
    }
  }
  // Every announced instance must have been read: the rest would be placements nobody gave.
  if (numInstances > 0 && read != numInstances) {
    src.Error("%d instances announced, %d read", numInstances, read);
  }
  Finish();
}

zuStuffSurface* zuStuffSurface::ReadBinary(kyFile* file) {
  std::unique_ptr<zuStuffSurface> surface(new zuStuffSurface);
  surface->ReadBinaryBody(file);
  return surface.release();
}

// Expects the file to stand just past the id or the previous surface. The order is fixed: type
// count, type names, distance scale, instance count, then nine floats per instance.
void zuStuffSurface::ReadBinaryBody(kyFile* file) {
  const int length = file->Length();
  int numTypes = 0;
  file->ReadInt(numTypes);
  // Caps the types at one per four bytes left, so 40 remaining bytes allow at most 10.
  if (numTypes < 0 || numTypes > (length - file->Tell()) / 4) {
    common->Error("zuStuffSurface: %d stuff types in '%s' with %d bytes left", numTypes, file->GetName(),
                  length - file->Tell());
  }
  for (int i = 0; i < numTypes; i++) {
    kyStr name;
    file->ReadString(name);
    FindType(name.c_str());
  }
  file->ReadFloat(distanceScale);
  int n = 0;
  file->ReadInt(n);
  numInstances = n;
  if (n < 0) common->Error("zuStuffSurface: InstanceList before NumSprites");
  const int64_t left = length - file->Tell();
  // Nine floats of 4 bytes make 36 per instance. The product is taken in 64 bits because
  // 100,000,000 instances would need 3,600,000,000 bytes, more than an int holds. It must pass
  // before AllocInstances gets the count.
  if (static_cast<int64_t>(n) * 36 > left) {
    common->Error("zuStuffSurface: %d instances in '%s' with %lld bytes left", n, file->GetName(),
                  static_cast<long long>(left));
  }
  AllocInstances(n);
  if (models.Num() == 0) common->Error("zuStuffSurface: No models to distribute");
  uint32_t seed = static_cast<uint32_t>(n);
  for (int i = 0; i < n; i++) {
    // Origin, angles and colour lie here in threes, at 0, 3 and 6. Unlike the text form, there is
    // no fourth colour value.
    float values[9];
    for (float& v : values) file->ReadFloat(v);
    StoreInstance(i, values, values + 3, values + 6, seed);
  }
  Finish();
}

void zuRenderModelStuff::InitFromFile(const char* fileName) {
  kyTimer timer;
  timer.Start();
  InitEmpty(fileName);
  reloadable = true;
  defaulted = false;
  bounds = kyBounds(kyVec3(-8, -8, -8), kyVec3(8, 8, 8));
  lastUpdateOrigin.Zero();
  lastUpdateForward.Zero();

  kyStr path = name;
  path.SetFileExtension(".clustb");
  kyFile* file = fileSystem ? fileSystem->OpenFileReadDefault(path.c_str(), true, nullptr, true) : nullptr;
  if (file) {
    fileCloser_t closer{file};
    kyStr id;
    file->ReadString(id);
    if (id.CompareNoCase(BINARY_ID) != 0) {
      common->Error("zuRenderModelStuff::InitFromFile: bad id '%s' instead of '%s'", id.c_str(), BINARY_ID);
    }
    while (file->Tell() < file->Length()) surfaces.Append(zuStuffSurface::ReadBinary(file));
  } else {
    path.SetFileExtension(".clust");
    // Without a buffer the call only asks for the length, which then limits the instance counts
    // that ReadText accepts.
    const int length = fileSystem ? fileSystem->ReadFile(path.c_str(), nullptr) : -1;
    kyParser src(LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES);
    if (length < 0 || !src.loadFile(path.c_str())) {
      MakeDefaultModel();
      return;
    }
    // An instance takes at least its two braces.
    const int maxInstances = length / 2;
    kyToken token;
    while (src.ReadToken(&token)) {
      if (token.CompareNoCase("version") == 0) {
        src.ParseFloat();
      } else if (token.CompareNoCase("surface") == 0) {
        src.ExpectTokenString("{");
        zuStuffSurface* surface = zuStuffSurface::ReadText(src, maxInstances);
        surfaces.Append(surface);
        // A surface with one model stands for that model's surface 0, so each further one gets a
        // copy: a model of three surfaces adds copies for 1 and 2. The binary branch appends just
        // what its file holds.
        if (surface->models.Num() == 1) {
          for (int k = 1; k < surface->models[0]->NumSurfaces(); k++) {
            surfaces.Append(zuStuffSurface::CopyForSurfaceIndex(*surface, k));
          }
        }
        if (surface->stuffType && surface->stuffType->GetLod()) {
          surfaces.Append(zuStuffSurface::CopyForLodType(*surface, surface->stuffType->GetLod()));
        }
      }
    }
  }
  timer.Stop();
  // The path carries the extension of the form that was read, so the line shows which file was
  // used.
  common->Printf("Loaded '%s' in %.1f seconds\n", path.c_str(), timer.Milliseconds() * 0.001);
  // Replaces the provisional 8-unit box with the union of the surfaces' boxes.
  bounds.Clear();
  for (zuStuffSurface* surface : surfaces) bounds.AddBounds(surface->bounds);
  purged = false;
}
