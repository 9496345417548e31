// The console's sign-in commands: a user made and activated by name, a DemonWare account signed in
// with a password that never passes through the console, and signing out.
#include <cstdlib>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "zunet/DemonWare/NetServiceDemonWare.h"
#include "zunet/NetService.h"

namespace {

// The environment variable a sign-in takes its password from; it is removed once read, so that
// no process started later inherits it.
const char* const PASSWORD_VARIABLE = "ZEKT_ONLINE_PASSWORD";

void Cmd_CreateUser(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("USAGE: createUser <name>\n");
    return;
  }
  if (zuNetUser* user = netService->CreateUser(args.Argv(1))) {
    user->Activate();
    common->Printf("user '%s' created and active\n", user->GetRawName());
  }
}

void Cmd_SignIn(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("USAGE: signIn <account>, with the password in the environment variable %s\n",
                   PASSWORD_VARIABLE);
    return;
  }
  if (netService != NetService_DemonWare()) {
    common->Printf("signIn: no online service is set (net_onlineServiceAddress); createUser makes a local user\n");
    return;
  }
  const char* password = Sys_GetEnv(PASSWORD_VARIABLE);
  if (!password || password[0] == '\0') {
    common->Printf("signIn: the environment variable %s holds no password\n", PASSWORD_VARIABLE);
    return;
  }
  NetService_DemonWare()->SignInInBackground(args.Argv(1), password);
  std::memset(const_cast<char*>(password), 0, std::strlen(password));
  unsetenv(PASSWORD_VARIABLE);
}

void Cmd_SignOut(const kyCmdArgs&) {
  zuNetUser* user = netService->GetActiveUser();
  if (!user) {
    common->Printf("signOut: nobody is signed in\n");
    return;
  }
  common->Printf("user '%s' signed out\n", user->GetRawName());
  user->Deactivate();
}

}  // namespace

void NetService_AddCommands() {
  cmdSystem->AddCommand("createUser", Cmd_CreateUser, CMDF_SYSTEM, "makes a user of that name and activates it");
  cmdSystem->AddCommand("signIn", Cmd_SignIn, CMDF_SYSTEM, "signs an account of the online service in");
  cmdSystem->AddCommand("signOut", Cmd_SignOut, CMDF_SYSTEM, "saves the active user and signs it out");
}
