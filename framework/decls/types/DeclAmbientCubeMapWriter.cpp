// Ambient cube maps: the text writer and the save, which the atmosphere editor plug-in runs on the
// engine's own objects too.
#include "corelib/host/File.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclTypeCommon.h"

void zuDeclAmbientCubeMap::WriteText(kyFile* f) const {
  f->WriteFloatString("ambientCubeMap %s {\n", GetName());
  for (int i = 0; i < lights.Num(); i++) {
    const zuAmbientLight& l = lights[i];
    f->WriteFloatString("\tambientLight {\n");
    f->WriteFloatString("\t\tcolor %f %f %f\n", l.color[0], l.color[1], l.color[2]);
    f->WriteFloatString("\t\tdirection %f %f %f\n", l.direction[0], l.direction[1], l.direction[2]);
    f->WriteFloatString("\t\tname \"%s\"\n", l.name.c_str());
    f->WriteFloatString("\t\tambient %d\n", l.ambient ? 1 : 0);
    f->WriteFloatString("\t\tspecular %d\n", l.specular ? 1 : 0);
    f->WriteFloatString("\t}\n");
  }
  if (indoors) f->WriteFloatString("\tindoors\n");
  if (!envMap.IsEmpty()) f->WriteFloatString("\tenvMap \"%s\"\n", envMap.c_str());
  f->WriteFloatString("\tambientColor %f %f %f\n", ambientColor[0], ambientColor[1], ambientColor[2]);
  f->WriteFloatString("\tminSpecAmbientColor %f %f %f\n", minSpecAmbientColor[0], minSpecAmbientColor[1],
                      minSpecAmbientColor[2]);
  f->WriteFloatString("\tminSpecShadowColor %f %f %f\n", minSpecShadowColor[0], minSpecShadowColor[1],
                      minSpecShadowColor[2]);
  f->WriteFloatString("\thighLightColor %f %f %f\n", highLightColor[0], highLightColor[1], highLightColor[2]);
  f->WriteFloatString("\tbrightness %f\n", brightness);
  f->WriteFloatString("}\n\n");
}

bool zuDeclAmbientCubeMap::UpdateText() {
  // Light names and the environment map are written quoted: a quote or line break in one would make
  // the saved text read back as something else, so such a map keeps its old text.
  const char* const writer = "zuDeclAmbientCubeMap::UpdateText";
  for (int i = 0; i < lights.Num(); i++) {
    if (!DeclType_IsWritableText(writer, "light name", lights[i].name.c_str())) {
      return false;
    }
  }
  if (!DeclType_IsWritableText(writer, "envMap", envMap.c_str())) {
    return false;
  }
  kyFile_Memory f(GetName());
  WriteText(&f);
  kyStr text;
  DeclType_FileText(f, text);
  SetText(text.c_str());
  return true;
}

// False when the writer refused the text or the file could not be written (both warn).
bool zuDeclAmbientCubeMap::Save() { return UpdateText() && ReplaceSourceFileText(); }
