// The global objects of networking, constructed in this order at static initialisation and
// destroyed in reverse at exit; the pointers let a test stand its own in.
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/download/DownloadServer.h"
#include "network/server/AsyncServer.h"
#include "network/update/UpdateCheck.h"
#include "network/voice/VoIPManager.h"

namespace {
kyAsyncServer serverObject;
kyAsyncClient clientObject;
zuVoIPManager voipObject;
zuDemo demoObject;
kyUpdateCheck updateObject;
kyDownloadServer downloadObject;
}  // namespace

kyAsyncServer* asyncServer = &serverObject;
kyAsyncClient* asyncClient = &clientObject;
zuVoIPManager* voipManager = &voipObject;
zuDemo* netDemo = &demoObject;
kyUpdateCheck* updateCheck = &updateObject;
kyDownloadServer* downloadServer = &downloadObject;
