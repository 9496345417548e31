// The atmosphere editor driven through the headless host: a game folder with materials, atmospheres
// and ambient cube maps of its own, the plug-in loaded, and helpers that act on its windows as a
// designer does and read the engine's declarations it edits.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "renderer/backend/DebugDisplays.h"
#include "tests/support/GridMap.h"
#include "tests/tools/host/ToolHostFixture.h"
#include "tools/edkit/EdKitTest.h"

extern kyCVar r_showAmbientLights;

class CaelixTest : public ToolHostTest {
protected:
  static constexpr const char* TOOL = "zuCaelixEditor-{CF71A145-03F2-43bf-8C96-87B7E1344230}";

  // The materials the atmospheres name, and two sky materials with parameter slots.
  static constexpr const char* MATERIALS =
      "material atmospheres/lights/default { }\nmaterial atmospheres/sprites/sundisc { }\n"
      "material atmospheres/sprites/sundisk_flare { }\nmaterial atmospheres/default { }\n"
      "material sky/clouds {\n parmName 0 density float 0.5 0 2\n parmName 3 tint color 1 0.5 0\n"
      " parmName 7 haze color 0.1 0.2 0.3\n parmName 10 glow color 1 1 1\n}\n"
      "material sky/cover {\n parmName 0 cover float 0.25 0 1\n parmName 6 shade color 0.5 0.5 0.5\n}\n";

  std::string BasePath() override {
    base.Write("base/fs.chk", "");
    base.Write("base/materials/caelix.mtr", MATERIALS);
    for (const auto& f : Files()) base.Write("base/" + f.first, f.second);
    return base.Path("");
  }
  // The declaration files of the game folder, by path under "base".
  virtual std::vector<std::pair<std::string, std::string>> Files() {
    return {{"atmosphere/sky.atm",
             "atmosphere clear {\n\tsunDir ( 0 1 1 )\n\twindAngle 400\n\twindStrength 12.75\n\tfogStart 150000\n"
             "\tsunFlareAzi 45.5\n\tpostProcessParms {\n\t\tglareBases ( 0.3 0.3 0.7 0.9 )\n\t}\n}\n"
             "atmosphere dusk {\n\tfogHeightOffset -500\n\tpostProcessParms {\n\t\tsaturation -0.5\n\t}\n}\n"
             "atmosphere \"dawn sky\" {\n}\n"},
            {"atmosphere/cubes.atm",
             "ambientCubeMap day {\n\tambientLight {\n\t\tdirection 0 0 1\n\t\tname \"Sky\"\n\t}\n"
             "\tambientLight {\n\t\tdirection 1 0 0\n\t}\n\tambientLight {\n\t\tdirection 0 0 -1\n\t}\n}\n"
             "ambientCubeMap night {\n\tbrightness 0.25\n}\n"}};
  }

  // The game folder's files with the map "amb": three areas in a row, the portal between the second
  // and the third blocking ambient light.
  std::vector<std::pair<std::string, std::string>> FilesWithAreaMap() {
    std::vector<std::pair<std::string, std::string>> files = CaelixTest::Files();
    files.push_back({"maps/amb.procb", kyGridMap(3, 1, [](int, int b) { return b == 2 ? 0x1 | 0x4 : 0x1; }).bin});
    return files;
  }

  void SetUp() override {
    ToolHostTest::SetUp();
    SetUpTool();
  }
  // Loads the plug-in, once the engine runs.
  void SetUpTool() {
    for (kyCVar* c : {&r_selectedAmbientLight, &r_ambientLightDrawMode}) env.Use(*c);
    ASSERT_TRUE(host->LoadTool("caelixx86"));
    edkit = host->EdKit();
    ASSERT_NE(edkit, nullptr);
  }

  // Runs a tool command and one host frame; the module of the started tool.
  void Start(const char* command) {
    Run(command);
    module = edkit->FindModule(TOOL);
    ASSERT_NE(module, nullptr) << command;
    host->Frame();
  }
  // The first window with that identifier (and class), below the window given (all windows without).
  HWND Find(int id, const char* cls = nullptr, HWND below = nullptr) const {
    return below ? edkit->FindWindowIn(module, below, id, cls) : edkit->FindWindow(module, id, cls, nullptr);
  }
  HWND Page(int resource) const { return Find(resource, "Dialog"); }
  std::string Text(int id, const char* cls = nullptr, HWND below = nullptr) const {
    return edkit->WindowText(module, Find(id, cls, below));
  }
  // A slider of a page moved by the user.
  void Slide(int page, int id, int position) { edkit->Choose(module, Find(id, "Slider", Page(page)), position); }
  void Command(UINT command) {
    edkit->PostCommand(module, edkit->MainWindow(module), command);
    host->Frame();
  }
  void Answer(int button, const char* text = "") { edkit->Answer(module, button, text); }
  std::vector<std::string> Record() { return edkit->TakeRecord(module); }
  // The window's state as the dump shows it.
  std::string Dump(HWND window) const { return edkit->DumpWindowJSON(module, window); }

  int AtmosphereType() const { return declManager->GetDeclTypeHandle("atmosphere"); }
  zuDeclAtmosphere* Atmosphere(const char* name) const {
    return static_cast<zuDeclAtmosphere*>(declManager->FindType(AtmosphereType(), name, false));
  }
  zuDeclAmbientCubeMap* CubeMap(const char* name) const {
    return static_cast<zuDeclAmbientCubeMap*>(
        declManager->FindType(declManager->GetDeclTypeHandle("ambientCubeMap"), name, false));
  }
  // A declaration file as the editor saved it (saves go to the development path); "" while unsaved.
  std::string SavedText(const std::string& path) const {
    return RunCommand("cat " + dir.Path("save/base/" + path) + " 2>/dev/null");
  }
  // The combo box's selected row as the dump shows it.
  std::string ComboSelection(int id, HWND below = nullptr) const {
    const std::string dump = Dump(Find(id, "ComboBox", below));
    const size_t at = dump.find("\"selection\":");
    return at == std::string::npos ? "" : dump.substr(at + 12, dump.find(',', at) - at - 12);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  kyScratchDir base{"caelixbase"};
  zuEdKitTest* edkit = nullptr;
  zuEdKitModule* module = nullptr;
};
