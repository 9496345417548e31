// Dependencies between declaration files and reloading what changed.
#include <sys/stat.h>
#include <utime.h>

#include "tests/framework/decls/DeclTestEnv.h"

namespace {

class DeclReloadTest : public DeclTest {
protected:
  // Gives the file a modification time of its own, so a change shows within one second.
  void SetTime(const char* name, time_t when) {
    struct utimbuf times = {when, when};
    ASSERT_EQ(utime(files->Path(name).c_str(), &times), 0) << name;
  }
  void Rewrite(const char* name, const char* text, time_t when) {
    files->Write(name, text);
    SetTime(name, when);
  }
};

}  // namespace

TEST_F(DeclReloadTest, OnlyChangedFilesAndTheirDependentsAreReadAgain) {
  Rewrite("templates/t.template", "template foo { parameters < a > text { a } }\n", 1000);
  Rewrite("values/a.val", "value user { useTemplate foo < 1 > }\n", 1000);
  Rewrite("values/b.val", "value plain { 2 }\n", 1000);
  Rewrite("values/sub/c.val", "value deep { 3 }\n", 1000);
  Start();
  kyTestValueDecl* user = Value("user");
  kyTestValueDecl* plain = Value("plain");
  kyTestValueDecl* deep = Value("deep");
  ASSERT_EQ(user->Joined(), "1");

  // The template's file changes: the file using it is read again although its own time did not.
  Rewrite("templates/t.template", "template foo { parameters < a > text { a a } }\n", 2000);
  env.Run("reloadDecls");
  EXPECT_NE(Printed().find("reloading changed decl files:\n"), std::string::npos);
  EXPECT_EQ(user->Joined(), "1 1");
  EXPECT_EQ(plain->ownParses, 1);

  // A prefix limits the pass.
  Rewrite("values/b.val", "value plain { 20 }\n", 3000);
  Rewrite("values/sub/c.val", "value deep { 30 }\n", 3000);
  env.Run("reloadDecls values/SUB");
  EXPECT_NE(Printed().find("reloading changed decl files in 'values/SUB':\n"), std::string::npos);
  EXPECT_EQ(deep->Joined(), "30");
  EXPECT_EQ(plain->Joined(), "2");

  env.Run("reloadDecls all");
  EXPECT_NE(Printed().find("reloading all decl files:\n"), std::string::npos);
  EXPECT_EQ(plain->Joined(), "20");
}

TEST_F(DeclReloadTest, FilesDependingOnEachOtherAreReadOnceAPass) {
  Rewrite("values/a.val", "value one { 1 }\n", 1000);
  Rewrite("values/b.val", "value two { 2 }\n", 1000);
  Start();
  kyTestValueDecl* one = Value("one");
  kyTestValueDecl* two = Value("two");
  declManager->AddFileDependency(one, "values/b.val");
  declManager->AddFileDependency(two, "values/a.val");
  declManager->AddFileDependency(one, "values/a.val");  // its own file: nothing recorded
  declManager->AddDependency(nullptr, one);
  declManager->AddDependency(one, nullptr);
  EXPECT_EQ(Warnings(),
            "kyDeclManagerLocal::AddDependency: NULL declaration\nkyDeclManagerLocal::AddDependency: NULL dependency\n");
  // Both records disagree with the files while the files' own times stand: each file, looking at
  // what it depends on, reaches the other one.
  ASSERT_EQ(declManagerLocal.dependencies.Num(), 2);
  for (declFileDependency_t* dep : declManagerLocal.dependencies) {
    dep->timestamp = 1;
  }
  declManager->Reload(false);
  EXPECT_EQ(one->ownParses, 2);
  EXPECT_EQ(two->ownParses, 2);
  declManager->Reload(false);  // nothing changed since
  EXPECT_EQ(one->ownParses, 2);
  EXPECT_EQ(two->ownParses, 2);
}

TEST_F(DeclReloadTest, UsageLogsAtShutdown) {
  files->Write("values/a.val", "value menu { 1 }\nvalue level { 2 }\nvalue never { 3 }\n");
  decl_usageLog.SetBool(true);
  Start();
  Value("menu");
  declManager->BeginLevelLoad();
  Value("level");
  declManager->EndLevelLoad();
  Stop();
  const std::string used = files->Read("declusage_used.log");
  EXPECT_NE(used.find("menu values/a.val 1\n"), std::string::npos) << used;
  EXPECT_NE(used.find("level values/a.val 1\n"), std::string::npos) << used;
  EXPECT_NE(files->Read("declusage_unused.log").find("never values/a.val 2\n"), std::string::npos);
  EXPECT_EQ(files->Read("declusage_outsidelevelload.log").find("level"), std::string::npos);
  EXPECT_NE(files->Read("declusage_outsidelevelload.log").find("menu values/a.val 1\n"), std::string::npos);
}
