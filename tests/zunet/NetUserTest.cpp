// The stand-alone service's users: the three files of a user and which write touches which, the
// users listed again at start-up, the same user back after a reload, refused names and a damaged
// user.dat.
#include <gtest/gtest.h>

#include <string>

#include "corelib/data/Dict.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/common/CommonConfig.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "tests/framework/cvar/CvarTestFiles.h"
#include "tests/support/TestDoubles.h"
#include "zunet/NetServiceLocal.h"
#include "zunet/NetUserLocal.h"

namespace {

// The real command, cvar and file systems on a scratch folder, with a service of the test's own as
// the global one.
struct UserFixture {
  // Members are built in declaration order, so env is ready when files takes it, and savedService
  // reads the global before the body replaces it. The key manager is started because the tests
  // bind keys and expect them in bindings.cfg.
  UserFixture() : files(env), savedService(netService) {
    netService = &service;
    keyInputManagerLocal.Init();
  }
  ~UserFixture() {
    // Shutdown saves the active user, so it runs while this service is still the global one and
    // the key manager still holds its bindings. The members are destroyed only after this body.
    service.Shutdown();
    netService = savedService;
    keyInputManagerLocal.Shutdown();
  }
  std::string UserFile(const char* user, const char* name) const {
    return files.Read(std::string("users/") + user + "/" + name);
  }
  kyFrameworkTestEnv env;
  kyScratchFiles files;
  zuNetService_Local service;
  zuNetService* savedService;
};

}  // namespace

TEST(NetUser, ProfileChangesGoToTheProfileFilesAndLeaveUserDatAlone) {
  UserFixture f;
  f.service.Init();
  zuNetUser* user = f.service.CreateUser("Ann Lee");
  ASSERT_NE(user, nullptr);
  // Creating the user is enough to write user.dat, before any activation. This copy is the
  // baseline for the comparison after the configuration write.
  const std::string userDat = f.UserFile("Ann Lee", "user.dat");
  EXPECT_EQ(userDat, "userInfo {\n\tusername \"Ann Lee\"\n\tuserProperties {\n\t\tproperties {\n\t\t}\n\t}\n}\n");
  user->Activate();
  EXPECT_EQ(f.service.GetActiveUser(), user);

  f.env.Run("setp t_colour blue\nbind x \"say hi\"\n");
  // The recording common counts as started, so the configuration write goes ahead.
  kyCommon* savedCommon = common;
  common = &kyTestEnv::common;
  // With a user active, the configuration write goes to that user's profile.cfg and bindings.cfg.
  Com_WriteConfiguration();
  common = savedCommon;
  EXPECT_NE(f.UserFile("Ann Lee", "profile.cfg").find("setp t_colour \"blue\"\n"), std::string::npos);
  EXPECT_NE(f.UserFile("Ann Lee", "bindings.cfg").find("say hi"), std::string::npos);
  EXPECT_EQ(f.UserFile("Ann Lee", "user.dat"), userDat);

  // profile.cfg is executed: a value that would run as a second command is not written.
  f.env.Run("setp t_evil \"a;quit\"\n");
  // Drops the output so far, so the warning looked for below can come only from Save.
  f.env.Take();
  user->Save(NETUSER_SAVE_PROFILE);
  EXPECT_EQ(f.UserFile("Ann Lee", "profile.cfg").find("t_evil"), std::string::npos);
  EXPECT_NE(f.env.Take().find("the profile variable 't_evil' holds a ';' and is not written"), std::string::npos);
}

TEST(NetUser, UsersComeBackAtStartUpAndAfterAReloadWithTheirServerHistory) {
  UserFixture f;
  f.service.Init();
  zuNetUser* ann = f.service.CreateUser("ann");
  ASSERT_NE(f.service.CreateUser("Bob"), nullptr);
  ann->Activate();
  // The history lives in the user's profile properties, which belong in user.dat, so it tests a
  // different file from the two configuration files.
  kyDict* history = ann->GetProfileProperties();
  for (int i = 0; i < 10; i++) {
    history->Set(kyStr::FormatTemp("serverHistory%i", i), kyStr::FormatTemp("10.0.0.%i:27733", i));
  }
  // Activation runs profile.cfg, then bindings.cfg.
  f.files.Write("users/ann/profile.cfg", "set t_order profile\n");
  f.files.Write("users/ann/bindings.cfg", "set t_order bindings\n");

  // Runs while ann is still active, because after Shutdown there is no active user left to
  // remember. PostReloadEngine further down makes ann active again, once Init has listed the
  // users.
  cmdSystemLocal.SetupReloadEngine(kyCmdArgs());
  f.service.Shutdown();  // deactivates, and so saves, ann
  EXPECT_EQ(f.service.GetActiveUser(), nullptr);
  EXPECT_EQ(f.service.GetNumUsers(), 0);
  // The save during Shutdown has written both files anew, so they are planted again. Both set the
  // same variable, so the one run last decides its value.
  f.files.Write("users/ann/profile.cfg", "set t_order profile\n");
  f.files.Write("users/ann/bindings.cfg", "set t_order bindings\n");

  f.service.Init();
  ASSERT_EQ(f.service.GetNumUsers(), 2);
  // Bob was created second but is listed first: the order matches the byte order of the folder
  // names, 'B' (66) before 'a' (97), not the order of creation.
  EXPECT_STREQ(f.service.GetUser(0)->GetRawName(), "Bob");
  EXPECT_STREQ(f.service.GetUser(1)->GetRawName(), "ann");
  EXPECT_EQ(f.service.GetUser(2), nullptr);
  EXPECT_EQ(f.service.GetUser(-1), nullptr);
  cmdSystemLocal.PostReloadEngine();
  zuNetUser* active = f.service.GetActiveUser();
  ASSERT_NE(active, nullptr);
  EXPECT_STREQ(active->GetRawName(), "ann");
  // The value "bindings" proves that profile.cfg ran first; in the other order it would read
  // "profile".
  EXPECT_STREQ(cvarSystem->GetCVarString("t_order"), "bindings");
  for (int i = 0; i < 10; i++) {
    EXPECT_STREQ(active->GetProfileProperties()->GetString(kyStr::FormatTemp("serverHistory%i", i)),
                 kyStr::FormatTemp("10.0.0.%i:27733", i));
  }
}

TEST(NetUser, RefusedNamesAndDamagedFilesSayWhy) {
  UserFixture f;
  // The text breaks off after the key "a", with no value and no closing braces. The user is still
  // listed, but the half-read key must not show up in its properties.
  f.files.Write("users/Broken/user.dat", "userInfo { username \"Broken\" userProperties { properties { \"a\" ");
  f.files.Write("users/Good/user.dat",
                "userInfo {\n\tusername \"Good\"\n\tuserProperties {\n\t\tproperties {\n\t\t\t\"k\"\t\"v\"\n\t\t}\n"
                "\t}\n}\n");
  // This folder does hold a user.dat, so it is the comma in its name that gets it refused.
  f.files.Write("users/bad,name/user.dat", "");
  f.files.Write("users/NoFile/other.txt", "");
  f.service.Init();
  const std::string said = f.env.Take();
  EXPECT_NE(said.find("users/Broken/user.dat is damaged; the user starts with empty properties"), std::string::npos)
      << said;
  EXPECT_NE(said.find("users/bad,name is not a user folder"), std::string::npos) << said;
  ASSERT_EQ(f.service.GetNumUsers(), 2);  // Broken and Good; NoFile holds no user.dat
  EXPECT_EQ(f.service.GetUser(0)->GetProfileProperties()->GetNumKeyVals(), 0);
  EXPECT_STREQ(f.service.GetUser(1)->GetProfileProperties()->GetString("k"), "v");

  // One name for each rule: empty, a leading dot, a path separator, a parent folder, a command
  // separator, a quote, a control character, bytes outside ASCII, and 32 characters, one over the
  // limit. A dot inside a name is allowed, as the accepted name below shows.
  const char* const refused[] = {"", ".hidden", "a/b", "..", "semi;colon", "quo\"te", "tab\there", "\xc3\xa9t\xc3\xa9",
                                 "12345678901234567890123456789012"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f.service.CreateUser(name), nullptr);
    // Take empties the output on each pass, so every refused name has to draw its own message.
    EXPECT_NE(f.env.Take().find("a user name is 1 to 31 letters, digits, spaces"), std::string::npos);
  }
  EXPECT_EQ(f.service.CreateUser("good"), nullptr);  // the same folder on a case-blind disk
  // The message gives the name as the existing user spells it, not as it was asked for.
  EXPECT_NE(f.env.Take().find("the user 'Good' already exists"), std::string::npos);
  EXPECT_NE(f.service.CreateUser("a.b-c_d 1234567890123456789012"), nullptr);  // 31 characters
  // Broken, Good and the one accepted name; the refused calls added nothing.
  EXPECT_EQ(f.service.GetNumUsers(), 3);
}

TEST(NetUser, ConsoleCommandsMakeAUserActiveAndSignItOut) {
  UserFixture f;
  f.service.Init();
  f.env.Take();
  // The quotes keep the name with its space as one argument. The command both creates the user and
  // makes it active.
  f.env.Run("createUser \"Bo Ek\"\n");
  ASSERT_NE(f.service.GetActiveUser(), nullptr);
  EXPECT_STREQ(f.service.GetActiveUser()->GetRawName(), "Bo Ek");
  EXPECT_NE(f.UserFile("Bo Ek", "user.dat"), "");
  // A refused name must leave the active user as it was.
  f.env.Run("createUser .hidden\n");
  EXPECT_STREQ(f.service.GetActiveUser()->GetRawName(), "Bo Ek");
  const std::string made = f.env.Take();
  EXPECT_NE(made.find("user 'Bo Ek' created and active\n"), std::string::npos) << made;
  EXPECT_EQ(made.find(".hidden' created"), std::string::npos) << made;

  // signIn fails without an online service and leaves Bo Ek active, so the first signOut has a
  // user to sign out and the second finds nobody.
  f.env.Run("signIn ann\nsignOut\nsignOut\n");
  EXPECT_EQ(f.service.GetActiveUser(), nullptr);
  const std::string out = f.env.Take();
  EXPECT_NE(out.find("signIn: no online service is set"), std::string::npos) << out;
  EXPECT_NE(out.find("user 'Bo Ek' signed out\n"), std::string::npos) << out;
  EXPECT_NE(out.find("signOut: nobody is signed in\n"), std::string::npos) << out;
}
