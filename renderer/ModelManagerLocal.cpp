// The render model manager until models load: a model is found when its file exists (its geometry
// comes with the model loaders), otherwise the default model stands in; nothing is precached.
#include <map>
#include <memory>
#include <string>

#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModelStatic.h"

namespace {

// A model found by name whose geometry waits for the model readers.
class kyRenderModelStandIn final : public kyRenderModelStatic {
public:
  kyRenderModelStandIn(const char* modelName, bool isDefault) {
    name = modelName;
    defaulted = isDefault;
  }
};

class kyRenderModelManagerLocal final : public kyRenderModelManager {
public:
  void WritePrecacheCommands(kyFile*) override {}
  kyRenderModel* FindModel(const char* name) override {
    const std::string key = name ? name : "";
    auto it = models.find(key);
    if (it != models.end()) {
      return it->second.get();
    }
    const bool exists = !key.empty() && fileSystem && fileSystem->ReadFile(key.c_str(), nullptr) > 0;
    if (!exists) {
      if (!defaultModel) defaultModel = std::make_unique<kyRenderModelStandIn>("_DEFAULT", true);
      return defaultModel.get();
    }
    std::unique_ptr<kyRenderModel>& model = models[key];
    model = std::make_unique<kyRenderModelStandIn>(key.c_str(), false);
    return model.get();
  }

private:
  std::map<std::string, std::unique_ptr<kyRenderModel>> models;
  std::unique_ptr<kyRenderModel> defaultModel;
};

kyRenderModelManagerLocal renderModelManagerLocal;

}  // namespace

kyRenderModelManager* renderModelManager = &renderModelManagerLocal;
