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
#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclLocStr.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "tests/framework/cvar/CvarTestFiles.h"
#include "tests/support/TestDoubles.h"
#include "zunet/NetService.h"

// These tests put in-memory fakes behind the global pointers declManager and netService and then
// drive the real localization, completion, reload and configuration code. UseDecls and UseService
// make the swap for one scope and restore the old pointer, so each is declared after the fake it
// installs. FakeDecls holds declaration text that is parsed only on request, and FakeService holds
// users who update its active pointer and log when they sign in or out. Com_ReloadLanguage has to
// run before texts are looked up, because it fills the dictionary.
extern kyCVar sys_lang;
extern kyCVar developer;

namespace {

// The locString type's records, each with its declaration; records how they were fetched.
struct FakeLocStrType {
  std::vector<std::unique_ptr<kyDeclLocal>> decls;
  // Gets one entry for each DeclByIndex call, holding its forceParse argument, so a test can prove
  // that nothing asked for a parse.
  std::vector<bool> fetches;
};

// A manager that knows one type, locString, under handle 0.
class FakeDecls : public kyDeclManager {
public:
  FakeDecls() {
    // Sets the handles from table to modelExport to -1, so that locString is the only known type
    // among them.
    for (int32_t* h = &handles.table; h <= &handles.modelExport; h++) {
      *h = -1;
    }
    handles.locString = 0;
  }
  void Init() override {}
  void Shutdown() override {}
  const declTypeHandles_t& GetDeclTypeHandles() override { return handles; }
  int GetDeclTypeHandle(const char* name) override { return std::string(name) == "locString" ? 0 : -1; }
  int GetNumDecls(int type) override { return type == 0 ? static_cast<int>(locString.decls.size()) : 0; }
  kyDecl* DeclByIndex(int type, int index, bool forceParse) override {
    locString.fetches.push_back(forceParse);
    kyDeclLocal* record = locString.decls[index].get();
    // A record is parsed only if the caller asks for it and it is still unparsed; an unforced
    // fetch leaves its state alone.
    if (forceParse && record->GetState() == DS_UNPARSED) {
      record->ParseLocal();
    }
    return type == 0 ? record->GetDecl() : nullptr;
  }
  // The name must match exactly, including case. The last argument is ignored and nothing is
  // parsed here, so the caller gets the declaration in its current state.
  kyDecl* FindType(int type, const char* name, bool) override {
    if (type != 0) {
      return nullptr;
    }
    for (auto& record : locString.decls) {
      if (std::string(record->GetName()) == name) {
        return record->GetDecl();
      }
    }
    return nullptr;
  }
  // body: what stands between the declaration's braces.
  zuDeclLocStr* Add(const char* name, const std::string& body) {
    auto record = std::make_unique<kyDeclLocal>();
    record->name = name;
    zuDeclLocStr* decl = new zuDeclLocStr();
    // Record and declaration point at each other: DeclByIndex and FindType go from the record to
    // the declaration, and base leads back. Moving the unique_ptr into the list does not move the
    // record, so base stays valid as the list grows.
    decl->base = record.get();
    record->self = decl;
    record->SetText((std::string("locString ") + name + " { " + body + " }").c_str());
    locString.decls.push_back(std::move(record));
    return decl;
  }
  FakeLocStrType locString;
  declTypeHandles_t handles;
};

// Swaps the declaration manager for the test's.
struct UseDecls {
  // The old pointer is saved before it is replaced. A null replacement is allowed and is used to
  // test running without a manager.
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
  files.Write("localization/english/strings/a.lang", "{\n\"#str_00001\" \"Hello %1\"\n}\n");
  files.Write("localization/french/strings/a.lang", "{\n\"#str_00001\" \"Bonjour %1\"\n}\n");

  FakeDecls decls;
  UseDecls use(&decls);
  zuDeclLocStr* hello = decls.Add("greeting", "text \"#str_00001\" arguments 1");
  decls.Add("lost", "text \"#str_00099\"");
  decls.Add("unused", "text \"#str_00001\" arguments 1");
  kyList<kyWStr> ann;
  ann.Append(kyWStr(L"Ann"));
  Com_ReloadLanguage(false);
  std::string out = env.Take();
  // The count is of declarations, not table entries: there are three declarations but only one
  // string in the file, and "lost" is counted although its identifier is missing.
  EXPECT_NE(out.find("Done.\nReloaded 3 strings\n"), std::string::npos) << out;
  // The argument list fills the numbered places, so "Hello %1" with Ann becomes "Hello Ann".
  EXPECT_EQ(std::wstring(common->LocalizeText("greeting", ann).c_str()), L"Hello Ann");
  EXPECT_EQ(common->GetLanguageDict(), Com_GetLanguageDict());

  sys_lang.SetString("french");
  Com_ReloadLanguage(false);
  // The pointer obtained before the reload still works and yields the French text, so a
  // declaration must not hold on to text from the earlier language.
  EXPECT_EQ(std::wstring(common->LocalizeDeclText(hello, ann).c_str()), L"Bonjour Ann");

  // An identifier the table lacks shows as such; a text given the wrong number of arguments warns
  // with its name; unknown names and null stay visible.
  EXPECT_EQ(std::wstring(Com_LocalizeText("lost", kyList<kyWStr>()).c_str()), L"###Bad String #str_00099###");
  env.Take();
  EXPECT_EQ(std::wstring(Com_LocalizeText("greeting", kyList<kyWStr>()).c_str()), L"###greeting###");
  EXPECT_NE(env.Take().find("Failed to localize 'greeting'"), std::string::npos);
  EXPECT_EQ(std::wstring(Com_LocalizeText("nobody", ann).c_str()), L"###nobody###");
  EXPECT_EQ(std::wstring(Com_LocalizeDeclText(nullptr, ann).c_str()), L"###UNLOCALIZED STRING###");

  // The dictionary outlives this test, so it is emptied to keep these strings out of later ones.
  Com_GetLanguageDict()->Clear();
  kyLib::fileSystem = oldLibFiles;
}

TEST(CmdSystem, DeclNameCompletionListsNamesWithoutParsing) {
  kyFrameworkTestEnv env;
  FakeDecls decls;
  decls.Add("greeting", "text \"#str_00001\"");
  decls.Add("farewell", "text \"#str_00002\"");
  kyCmdArgs args("showString gr", false);
  completions.clear();
  {
    UseDecls use(&decls);
    // "skin" has handle -1 in the fake manager and must add nothing to the list.
    cmdSystemLocal.ArgCompletion_DeclName(args, Collect, "locString");
    cmdSystemLocal.ArgCompletion_DeclName(args, Collect, "skin");
  }
  // Each entry repeats the command name before the declaration name. "farewell" is listed although
  // "gr" was typed, so this function does not filter by what was typed.
  EXPECT_EQ(completions, (std::vector<std::string>{"showString greeting", "showString farewell"}));
  EXPECT_EQ(decls.locString.fetches, (std::vector<bool>{false, false}));
  EXPECT_FALSE(decls.locString.decls[0]->IsValid());
  UseDecls none(nullptr);
  // Without a declaration manager the call must return quietly, leaving the two earlier entries.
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
  // Only declared here, because the bodies use members of FakeService, which is not yet defined at
  // this point.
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
  // The service owns its users, and each user refers back to the service.
  std::vector<std::unique_ptr<FakeUser>> users;
  FakeUser* active = nullptr;
  std::vector<std::string> log;
};

void FakeUser::Activate() {
  service.active = this;
  service.log.push_back("activate " + rawName);
}
void FakeUser::Deactivate() {
  // Signing out a user who is not active changes nothing and leaves no log entry.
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
  // The service reports another name than the folder's (as a signed-in account does); the folder's
  // name is the one matched, without regard to case.
  service.users.push_back(std::make_unique<FakeUser>(service, "Player One", "p1"));
  // This user's display name equals the signed-in user's raw name except for case, so a lookup by
  // GetUsername would wrongly sign in this one.
  service.users.push_back(std::make_unique<FakeUser>(service, "P1", "P1 Folder"));
  service.users[1]->Activate();
  // Drops the entry of the first sign-in, leaving only what the reload does.
  service.log.clear();

  // The setup step signs the user out and remembers the raw name; the step after the reload signs
  // that user in again and returns true. The log checks both the order and the user.
  cmdSystemLocal.SetupReloadEngine(kyCmdArgs("map test", false));
  EXPECT_TRUE(cmdSystemLocal.PostReloadEngine());
  EXPECT_EQ(service.log, (std::vector<std::string>{"deactivate p1", "activate p1"}));
  EXPECT_EQ(service.active, service.users[1].get());

  // The remembered name is forgotten: a second reload without a user signs nobody in.
  service.active->Deactivate();
  service.log.clear();
  cmdSystemLocal.SetupReloadEngine(kyCmdArgs());
  EXPECT_FALSE(cmdSystemLocal.PostReloadEngine());
  EXPECT_TRUE(service.log.empty());
  EXPECT_EQ(service.active, nullptr);
  // Runs whatever the reloads queued and discards the output, so that nothing is left for a later
  // test.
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
  // The first write has already used up the earlier change, so a new one is needed before a write
  // does anything for the user who has just signed in.
  t_saved.SetString("3");
  Com_WriteConfiguration();
  Com_WriteConfiguration();  // nothing changed since: no second save
  common = savedCommon;
  // Profile and bindings are saved in one call with a combined mask, and the single entry shows
  // that the repeated write did not save again.
  EXPECT_EQ(service.users[0]->saves, (std::vector<int32_t>{NETUSER_SAVE_PROFILE | NETUSER_SAVE_BINDINGS}));
  EXPECT_EQ(NETUSER_SAVE_PROFILE | NETUSER_SAVE_BINDINGS, 6);
  EXPECT_EQ(files.Read("zektconfig.cfg").find("seta t_saved \"3\"\n") != std::string::npos, true);
}
