// The declaration manager over a scratch folder holding one file of materials m0, m1, ... made
// from the test's bodies, each looked up by its number.
#pragma once

#include <string>
#include <vector>

#include "renderer/Material.h"
#include "tests/framework/decls/DeclTestEnv.h"

class MaterialTestBase : public DeclTest {
protected:
  // Writes one material a body, after the other declarations in before, and starts the manager.
  void StartWith(const std::vector<std::string>& bodies, const std::string& before = "") {
    std::string file = before;
    for (size_t i = 0; i < bodies.size(); i++) {
      file += "material m" + std::to_string(i) + " {\n" + bodies[i] + "\n}\n";
    }
    files->Write("materials/test.mtr", file);
    Start();
  }
  kyMaterial* Material(const std::string& name) {
    return dynamic_cast<kyMaterial*>(
        declManager->FindType(declManager->GetDeclTypeHandles().material, name.c_str(), true));
  }
  kyMaterial* Material(size_t index) { return Material("m" + std::to_string(index)); }
};
