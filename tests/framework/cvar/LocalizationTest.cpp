// Localized-string declarations in language loading and text lookup, declaration-name completion,
// and the online user's part in configuration writes and engine reloads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/common/CommonConfig.h"
#include "framework/decls/DeclManager.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "tests/framework/cvar/CvarTestFiles.h"
#include "tests/support/TestDoubles.h"
#include "zunet/NetService.h"

extern kyCVar sys_lang;
extern kyCVar developer;

namespace {

// A locString type holding given declarations; records how they were fetched.
class FakeLocStrType : public kyDeclTypeInterface {
public:
  const char* GetName() const override { return "locString"; }
  int32_t GetNumDecls() const override { return static_cast<int32_t>(decls.size()); }
  kyDeclLocal* DeclByIndex(int32_t index, bool forceParse) override {
    fetches.push_back(forceParse);
    kyDeclLocal* decl = decls[index].get();
    if (forceParse && !decl->IsValid()) {
      decl->ParseLocal();
    }
    return decl;
  }
  std::vector<std::unique_ptr<zuDeclLocStr>> decls;
  std::vector<bool> fetches;
};

class FakeDecls : public kyDeclManager {
public:
  FakeDecls() { handles = {nullptr, &locString}; }
  void Init() override {}
  void Shutdown() override {}
  const declTypeHandles_t& GetDeclTypeHandles() const override { return handles; }
  kyDeclTypeInterface* GetDeclTypeByName(const char* name) override {
    return std::string(name) == "locString" ? &locString : nullptr;
  }
  kyDeclLocal* FindType(kyDeclTypeInterface* type, const char* name, bool) override {
    if (type != &locString) {
      return nullptr;
    }
    for (auto& decl : locString.decls) {
      if (std::string(decl->GetName()) == name) {
        return decl.get();
      }
    }
    return nullptr;
  }
  zuDeclLocStr* Add(const char* name, const char* id) {
    locString.decls.push_back(std::make_unique<zuDeclLocStr>(name, id));
    return locString.decls.back().get();
  }
  FakeLocStrType locString;
  declTypeHandles_t handles;
};

// Swaps the declaration manager for the test's.
struct UseDecls {
  explicit UseDecls(kyDeclManager* replacement) : saved(declManager) { declManager = replacement; }
  ~UseDecls() { declManager = saved; }
  kyDeclManager* saved;
};

std::vector<std::string> completions;
void Collect(const char* text) { completions.push_back(text); }

}  // namespace

TEST(Localization, TextsComeFromLocStringDeclarationsAndFollowReloads) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  env.Use(sys_lang);
  env.Use(developer);
  developer.SetBool(true);  // the reload reports through DPrintf
  kyFileSystem* oldLibFiles = kyLib::fileSystem;
  kyLib::fileSystem = fileSystem;
  files.Write("localization/english/strings/a.lang", "{\n\"#str_00001\" \"Hello\"\n}\n");
  files.Write("localization/french/strings/a.lang", "{\n\"#str_00001\" \"Bonjour\"\n}\n");

  FakeDecls decls;
  UseDecls use(&decls);
  zuDeclLocStr* hello = decls.Add("greeting", "#str_00001");
  zuDeclLocStr* lost = decls.Add("lost", "#str_00099");
  Com_ReloadLanguage(false);
  std::string out = env.Take();
  // Only the greeting parsed: it is the one counted.
  EXPECT_NE(out.find("Done.\nReloaded 1 strings\n"), std::string::npos) << out;
  EXPECT_EQ(std::wstring(common->LocalizeText("greeting", 0).c_str()), L"Hello");
  EXPECT_EQ(common->GetLanguageDict(), Com_GetLanguageDict());

  sys_lang.SetString("french");
  Com_ReloadLanguage(false);
  EXPECT_EQ(std::wstring(common->LocalizeDeclText(hello, 0).c_str()), L"Bonjour");

  // A declaration without its text warns with its name; unknown names and null stay visible.
  kyWStr missing = Com_LocalizeText("lost", 0);
  EXPECT_EQ(std::wstring(missing.c_str()), L"");
  EXPECT_NE(env.Take().find("Failed to localize 'lost'"), std::string::npos);
  EXPECT_EQ(std::wstring(Com_LocalizeDeclText(lost, 0).c_str()), L"");
  EXPECT_EQ(std::wstring(Com_LocalizeText("nobody", 0).c_str()), L"###nobody###");
  EXPECT_EQ(std::wstring(Com_LocalizeDeclText(nullptr, 0).c_str()), L"###UNLOCALIZED STRING###");

  Com_GetLanguageDict()->Clear();
  kyLib::fileSystem = oldLibFiles;
}

TEST(Localization, ProductManagerKnowsTheTwoTypesAndMakesDefaultMaterials) {
  ASSERT_NE(declManager, nullptr);
  const declTypeHandles_t& handles = declManager->GetDeclTypeHandles();
  EXPECT_EQ(declManager->GetDeclTypeByName("material"), handles.material);
  EXPECT_EQ(declManager->GetDeclTypeByName("LOCSTRING"), handles.locString);
  EXPECT_EQ(declManager->GetDeclTypeByName("sound"), nullptr);
  EXPECT_EQ(declManager->FindType(handles.material, "textures/none", false), nullptr);
  kyDeclLocal* made = declManager->FindType(handles.material, "textures/none", true);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetName(), "textures/none");
  EXPECT_EQ(declManager->FindType(handles.material, "TEXTURES/NONE", false), made);
  EXPECT_EQ(declManager->GetNumDecls(handles.material), 1);
  EXPECT_EQ(declManager->DeclByIndex(handles.material, 1, false), nullptr);
  declManager->Shutdown();
  EXPECT_EQ(declManager->GetNumDecls(handles.material), 0);
}

TEST(CmdSystem, DeclNameCompletionListsNamesWithoutParsing) {
  kyFrameworkTestEnv env;
  FakeDecls decls;
  decls.Add("greeting", "#str_00001");
  decls.Add("farewell", "#str_00002");
  kyCmdArgs args("showString gr", false);
  completions.clear();
  {
    UseDecls use(&decls);
    cmdSystemLocal.ArgCompletion_DeclName(args, Collect, "locString");
    cmdSystemLocal.ArgCompletion_DeclName(args, Collect, "skin");
  }
  EXPECT_EQ(completions, (std::vector<std::string>{"showString greeting", "showString farewell"}));
  EXPECT_EQ(decls.locString.fetches, (std::vector<bool>{false, false}));
  EXPECT_FALSE(decls.locString.decls[0]->IsValid());
  UseDecls none(nullptr);
  cmdSystemLocal.ArgCompletion_DeclName(args, Collect, "locString");
  EXPECT_EQ(completions.size(), 2u);
}

namespace {

class FakeService;

class FakeUser : public zuNetUser {
public:
  FakeUser(FakeService& owner, const char* user, const char* raw) : service(owner), username(user), rawName(raw) {}
  void Save(int32_t mask) override { saves.push_back(mask); }
  const char* GetUsername() const override { return username.c_str(); }
  const char* GetRawName() const override { return rawName.c_str(); }
  void Activate() override;
  void Deactivate() override;
  FakeService& service;
  std::string username, rawName;
  std::vector<int32_t> saves;
};

class FakeService : public zuNetService {
public:
  void Init() override {}
  void Shutdown() override {}
  void RunFrame() override {}
  zuNetUser* GetActiveUser() override { return active; }
  int32_t GetNumUsers() const override { return static_cast<int32_t>(users.size()); }
  zuNetUser* GetUser(int32_t index) override { return users[index].get(); }
  std::vector<std::unique_ptr<FakeUser>> users;
  FakeUser* active = nullptr;
  std::vector<std::string> log;
};

void FakeUser::Activate() {
  service.active = this;
  service.log.push_back("activate " + rawName);
}
void FakeUser::Deactivate() {
  if (service.active == this) {
    service.active = nullptr;
    service.log.push_back("deactivate " + rawName);
  }
}

struct UseService {
  explicit UseService(zuNetService* replacement) : saved(netService) { netService = replacement; }
  ~UseService() { netService = saved; }
  zuNetService* saved;
};

kyCVar t_saved("t_saved", "1", CVF_ARCHIVE, "archived");

}  // namespace

TEST(OnlineUser, ReloadSignsTheSameUserInAgainByRawName) {
  kyFrameworkTestEnv env;
  FakeService service;
  UseService use(&service);
  service.users.push_back(std::make_unique<FakeUser>(service, "Other", "other"));
  service.users.push_back(std::make_unique<FakeUser>(service, "Player One", "PLAYER ONE"));
  service.users[1]->Activate();
  service.log.clear();

  cmdSystemLocal.SetupReloadEngine(kyCmdArgs("map test", false));
  EXPECT_TRUE(cmdSystemLocal.PostReloadEngine());
  EXPECT_EQ(service.log, (std::vector<std::string>{"deactivate PLAYER ONE", "activate PLAYER ONE"}));
  EXPECT_EQ(service.active, service.users[1].get());

  // The remembered name is forgotten: a second reload without a user signs nobody in.
  service.active->Deactivate();
  service.log.clear();
  cmdSystemLocal.SetupReloadEngine(kyCmdArgs());
  EXPECT_FALSE(cmdSystemLocal.PostReloadEngine());
  EXPECT_TRUE(service.log.empty());
  EXPECT_EQ(service.active, nullptr);
  cmdSystemLocal.ExecuteCommandBuffer(false);
  env.Take();
}

TEST(OnlineUser, ConfigurationWriteSavesTheProfileAndBindings) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  env.Use(t_saved);
  FakeService service;
  UseService use(&service);
  service.users.push_back(std::make_unique<FakeUser>(service, "P", "p"));
  // The recording common counts as started, so the write goes ahead.
  kyCommon* savedCommon = common;
  common = &kyTestEnv::common;
  t_saved.SetString("2");
  Com_WriteConfiguration();
  EXPECT_TRUE(service.users[0]->saves.empty());  // nobody signed in
  service.users[0]->Activate();
  t_saved.SetString("3");
  Com_WriteConfiguration();
  Com_WriteConfiguration();  // nothing changed since: no second save
  common = savedCommon;
  EXPECT_EQ(service.users[0]->saves, (std::vector<int32_t>{NETUSER_SAVE_PROFILE | NETUSER_SAVE_BINDINGS}));
  EXPECT_EQ(NETUSER_SAVE_PROFILE | NETUSER_SAVE_BINDINGS, 6);
  EXPECT_EQ(files.Read("zektconfig.cfg").find("seta t_saved \"3\"\n") != std::string::npos, true);
}
