// The built-in HTTP server of pack downloads: admission, the request reader, the rate budgets and
// the block-a-frame sending.
#include "network/download/DownloadServer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "network/AsyncNetwork.h"
#include "network/front/NetCVars.h"
#include "network/server/AsyncServer.h"

namespace {

// Ports tried in turn when net_httpServerPort is 0.
constexpr int FIRST_PORT = 27733;
constexpr int NUM_PORTS = 4;
constexpr int PENDING_EXTRA_MSEC = 570000;
constexpr int MAX_REQUEST = kyDownloadServer::REQUEST_BUFFER - 1;

const char BAD_REQUEST[] = "HTTP/1.1 400 Bad Request\r\nServer: kyDownloadServer/1.0\r\nConnection: close\r\n\r\n";


// A decoded path the server never looks up: a NUL inside it, a control character, or a ".."
// component, whatever the pack search would make of it.
bool HostilePath(const char* path, size_t length) {
  if (std::strlen(path) != length) {
    return true;
  }
  for (size_t i = 0; i < length; i++) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7F) {
      return true;
    }
  }
  for (const char* p = path; *p;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') end++;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') {
      return true;
    }
    p = *end ? end + 1 : end;
  }
  return false;
}

// Times are milliseconds that wrap, so they are compared by their difference.
int32_t Since(int32_t now, int32_t time) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(time));
}

bool Before(int32_t a, int32_t b) { return Since(a, b) < 0; }

// A pending record is removed once its time lies more than 29999 ms back: an admission's time is
// 570000 ms ahead of it, so it lives 600000 ms.
bool Expired(int32_t now, int32_t time) {
  return Since(now, time) > kyDownloadServer::ADMISSION_MSEC - PENDING_EXTRA_MSEC - 1;
}

const char* PeerText(const kyTCP& connection) { return sys->NetAdrToString(connection.GetAddress()); }

}  // namespace

kyDownloadServer::~kyDownloadServer() {
  // At exit the file system may be gone before this static: the files are freed directly.
  for (clientList_t* list : {&readingList, &sendingList}) {
    for (downloadClient_t& c : *list) {
      delete c.file;
      c.file = nullptr;
    }
  }
}

int kyDownloadServer::Milliseconds() const { return Sys_Milliseconds(); }

bool kyDownloadServer::GameServerRuns() const { return asyncServer->IsActive(); }

bool kyDownloadServer::Open() {
  if (listenSocket.GetAddress().type != NA_BAD) {
    common->DPrintf("Built-in HTTP server opened on %s\n", sys->NetAdrToString(listenSocket.GetAddress()));
    return true;
  }
  const char* host = cvarSystem->GetCVarString("net_ip");
  const int port = net_httpServerPort.GetInteger();
  if (port != 0) {
    if (!listenSocket.Listen(host, static_cast<uint16_t>(port))) {
      common->Printf("Unable to open built-in HTTP server on port %d (net_httpPort)\n", port);
      return false;
    }
  } else {
    int i = 0;
    while (i < NUM_PORTS && !listenSocket.Listen(host, FIRST_PORT + i)) i++;
    if (i == NUM_PORTS) {
      common->Printf("Unable to open built-in HTTP server network port.\n");
      return false;
    }
  }
  common->DPrintf("Built-in HTTP server opened on %s\n", sys->NetAdrToString(listenSocket.GetAddress()));
  return true;
}

void kyDownloadServer::Start() {
  if (active || !Open()) {
    return;
  }
  char url[1024];
  std::snprintf(url, sizeof(url), "http://%s/", sys->NetAdrToString(listenSocket.GetAddress()));
  cvarSystem->SetCVarString(net_httpServerBaseURL.GetName(), url);
  Sys_PollAddServer(pollSet, listenSocket, POLL_READ);
  globalBudget = 0;
  active = true;
  lastFrameTime = Milliseconds();
  clockSkips = 0;
}

void kyDownloadServer::Shutdown() {
  if (!active) {
    return;
  }
  while (!readingList.empty()) RemoveConnection(readingList, readingList.begin());
  while (!sendingList.empty()) RemoveConnection(sendingList, sendingList.begin());
  Sys_PollAddServer(pollSet, listenSocket, 0);
  active = false;
  cvarSystem->SetCVarString(net_httpServerBaseURL.GetName(), "");
  common->DPrintf("Built-in HTTP server shut down\n");
}

void kyDownloadServer::Close() {
  Shutdown();
  listenSocket.Close();
}

void kyDownloadServer::AllowClient(const netadr_t& address) {
  clientList_t admitted(1);
  downloadClient_t& c = admitted.front();
  c.address = address;
  c.time = Milliseconds() + PENDING_EXTRA_MSEC;
  Pend(admitted, admitted.begin());
}

void kyDownloadServer::Pend(clientList_t& from, clientList_t::iterator client) {
  if (pendingList.empty() || Before(client->time, earliestPending)) {
    earliestPending = client->time;
  }
  pendingList.splice(pendingList.end(), from, client);
}

void kyDownloadServer::ReleaseConnection(downloadClient_t& client) {
  Sys_PollAddConnection(pollSet, client.connection, 0);
  client.connection.Close();
  client.request.reset();
  if (client.file) {
    fileSystem->CloseFile(client.file);
    client.file = nullptr;
  }
}

void kyDownloadServer::RemoveConnection(clientList_t& from, clientList_t::iterator client) {
  ReleaseConnection(*client);
  from.erase(client);
}

void kyDownloadServer::DropConnection(clientList_t& from, clientList_t::iterator client) {
  ReleaseConnection(*client);
  Pend(from, client);
}

void kyDownloadServer::RunFrame() {
  if (!active) {
    return;
  }
  if (!GameServerRuns()) {
    Shutdown();
    return;
  }
  // While transfers run, nobody is reading a request and every socket took its last block whole,
  // a step writes without asking first (a socket that is full takes nothing, which the next step's
  // poll then sees); new connections and the rest wait for a poll, made every POLL_STEPS steps and
  // in every new millisecond.
  const bool streaming = writesWhole && readingList.empty() && !sendingList.empty();
  // Such steps without rate limits use the time only as the last block's time of a connection; when
  // they come faster than the clock's milliseconds, the clock is read every CLOCK_STEPS of them
  // (and in every step that polls), a skipped read taking the time of the last.
  int now = lastFrameTime;
  if (streaming && clockSkips > 0 && stepsSincePoll + 1 < POLL_STEPS && net_httpServerGlobalBW.GetInteger() == 0 &&
      net_httpServerPlayerBW.GetInteger() == 0) {
    clockSkips--;
  } else {
    now = Milliseconds();
    clockSkips = now == lastFrameTime ? CLOCK_STEPS - 1 : 0;
  }
  const int elapsed = now - lastFrameTime;
  lastFrameTime = now;
  if (streaming && stepsSincePoll + 1 < POLL_STEPS && now == lastPollTime) {
    stepsSincePoll++;
    SendFiles(now, elapsed, true);
    return;
  }
  stepsSincePoll = 0;
  lastPollTime = now;
  if (Sys_Poll(pollSet, 0) < 0) {
    common->Warning("kyDownloadServer::RunFrame: Poll returned < 0");
  }
  if (Sys_PollServerState(pollSet, listenSocket) & POLL_READ) {
    AcceptConnections(now);
  }
  ReadRequests(now);
  SendFiles(now, elapsed, false);
}

void kyDownloadServer::AcceptConnections(int now) {
  // As many accepts as connections wait: one that finds none costs more than the count. Those that
  // arrive meanwhile are taken at the next poll. A count of none for a socket the poll found
  // readable is not trusted: then accepts go on until one finds nothing.
  int waiting = listenSocket.NumWaiting();
  if (waiting == 0) {
    waiting = -1;
  }
  while (waiting != 0 && listenSocket.Accept(accepted)) {
    waiting--;
    ExpireAdmissions(now);
    // The last admission of the peer's address takes the connection.
    clientList_t::iterator chosen = pendingList.end();
    for (clientList_t::reverse_iterator it = pendingList.rbegin(); it != pendingList.rend(); ++it) {
      if (SameBaseAddress(it->address, accepted.GetAddress())) {
        chosen = std::prev(it.base());
        break;
      }
    }
    if (chosen == pendingList.end()) {
      // Not admitted: closed at once, without a reply.
      accepted.Close();
      continue;
    }
    chosen->connection.Take(accepted);
    chosen->time = now;
    chosen->file = nullptr;
    chosen->requestLength = 0;
    chosen->request.reset(new char[REQUEST_BUFFER]);
    chosen->request[0] = '\0';
    chosen->budget = 0;
    Sys_PollAddConnection(pollSet, chosen->connection, POLL_READ);
    readingList.splice(readingList.end(), pendingList, chosen);
  }
}

void kyDownloadServer::ExpireAdmissions(int now) {
  if (pendingList.empty() || !Expired(now, earliestPending)) {
    return;
  }
  bool any = false;
  for (clientList_t::iterator it = pendingList.begin(); it != pendingList.end();) {
    if (Expired(now, it->time)) {
      it = pendingList.erase(it);
      continue;
    }
    if (!any || Before(it->time, earliestPending)) {
      earliestPending = it->time;
      any = true;
    }
    ++it;
  }
}

void kyDownloadServer::ReadRequests(int now) {
  for (clientList_t::iterator it = readingList.begin(); it != readingList.end();) {
    const clientList_t::iterator client = it++;
    if (!(Sys_PollConnectionState(pollSet, client->connection) & POLL_READ)) {
      if (now - client->time > IDLE_MSEC - 1) {
        RemoveConnection(readingList, client);
      }
      continue;
    }
    const int room = REQUEST_BUFFER - client->requestLength;
    const int got = client->connection.Read(client->request.get() + client->requestLength, room);
    if (got < 0 || client->requestLength + got > MAX_REQUEST) {
      DropConnection(readingList, client);
      continue;
    }
    client->requestLength += got;
    client->request[client->requestLength] = '\0';
    if (std::strstr(client->request.get(), "\r\n\r\n") || std::strstr(client->request.get(), "\n\n")) {
      HandleRequest(client);
    }
  }
}

void kyDownloadServer::BadRequest(clientList_t::iterator client) {
  common->Printf("HTTP: Bad request from %s\n", PeerText(client->connection));
  client->connection.Write(BAD_REQUEST, static_cast<int>(sizeof(BAD_REQUEST) - 1));
  DropConnection(readingList, client);
}

bool kyDownloadServer::ReadRequestLine(const char* text, httpRequestLine_t& out) {
  out.version[0] = '\0';
  out.path[0] = '\0';
  out.hostile = false;
  const size_t methodLength = std::strcspn(text, " \r\n");
  if (text[methodLength] != ' ' || methodLength != 3 || std::strncmp(text, "GET", 3) != 0) {
    return false;
  }
  const char* pathStart = text + methodLength + 1;
  const size_t pathLength = std::strcspn(pathStart, " \r\n");
  if (pathStart[pathLength] != ' ' || pathLength == 0 || pathLength >= sizeof(out.path)) {
    return false;
  }
  const char* versionStart = pathStart + pathLength + 1;
  const size_t versionLength = std::strcspn(versionStart, "\r\n");
  if (versionLength == 0) {
    return false;
  }
  std::snprintf(out.version, sizeof(out.version), "%.*s",
                static_cast<int>(std::min(versionLength, sizeof(out.version) - 1)), versionStart);
  int decodedLength = 0;
  char* decoded = curl_easy_unescape(nullptr, pathStart, static_cast<int>(pathLength), &decodedLength);
  if (!decoded) {
    return false;
  }
  // Decoding never lengthens the path, so it fits.
  const size_t length = std::min(static_cast<size_t>(decodedLength), sizeof(out.path) - 1);
  std::memcpy(out.path, decoded, length);
  out.path[length] = '\0';
  curl_free(decoded);
  out.hostile = HostilePath(out.path, length);
  for (char* p = out.path; *p; p++) {
    if (*p == '\\') *p = '/';
  }
  return true;
}

void kyDownloadServer::HandleRequest(clientList_t::iterator client) {
  httpRequestLine_t request;
  if (!ReadRequestLine(client->request.get(), request)) {
    BadRequest(client);
    return;
  }
  char shownVersion[sizeof(request.version) * 4 + 1];
  char shownPath[sizeof(request.path) * 4 + 1];
  EscapeControls(request.version, shownVersion, static_cast<int>(sizeof(shownVersion)));
  EscapeControls(request.path, shownPath, static_cast<int>(sizeof(shownPath)));
  common->DPrintf("Got %s GET request refered from (null) for %s\n", shownVersion, shownPath);
  const char* decoded = request.path;
  const bool hostile = request.hostile;
  char osPath[1024];
  bool flag = false;
  const int length = hostile ? 0 : fileSystem->FindDownloadablePak(decoded, osPath, flag);
  bool allowed = length > 0;
  if (allowed) {
    char peer[64];
    std::snprintf(peer, sizeof(peer), "%s", PeerText(client->connection));
    peer[std::strcspn(peer, ":")] = '\0';
    kyGame* game = Com_Game();
    allowed = !game || game->MayDownload(peer, decoded, flag);
  }
  if (!allowed || !(client->file = fileSystem->OpenExplicitFileRead(osPath))) {
    BadRequest(client);
    return;
  }
  common->DPrintf("HTTP: Sending fs_game%s to %s\n", shownPath, PeerText(client->connection));
  // The body is named by its type: a Content-Encoding of it would tell the client to decode it.
  char header[1024];
  const int headerLength = std::snprintf(header, sizeof(header),
                                         "HTTP/1.1 200 OK\r\nServer: kyDownloadServer/1.0\r\nContent-Type: "
                                         "application/octet-stream\r\nContent-Length: %d\r\nConnection: close\r\n\r\n",
                                         length);
  if (client->connection.Write(header, headerLength) != headerLength) {
    DropConnection(readingList, client);
    return;
  }
  Sys_PollAddConnection(pollSet, client->connection, POLL_WRITE);
  client->request.reset();
  sendingList.splice(sendingList.end(), readingList, client);
}

void kyDownloadServer::SendFiles(int now, int elapsed, bool assumeWritable) {
  const int64_t globalRate = net_httpServerGlobalBW.GetInteger();
  const int64_t playerRate = net_httpServerPlayerBW.GetInteger();
  if (sendingList.empty() || globalRate == 0) {
    globalBudget = 0;
  } else {
    globalBudget = std::min(globalBudget + globalRate * elapsed, globalRate * 1000);
  }
  int served = 0;
  writesWhole = true;
  clientList_t::iterator firstMoved = sendingList.end();
  for (clientList_t::iterator it = sendingList.begin(); it != sendingList.end() && it != firstMoved;) {
    const clientList_t::iterator client = it++;
    if (!assumeWritable && !(Sys_PollConnectionState(pollSet, client->connection) & POLL_WRITE)) {
      writesWhole = false;
      if (now - client->time > IDLE_MSEC - 1) {
        RemoveConnection(sendingList, client);
      }
      continue;
    }
    if (playerRate == 0) {
      client->budget = 0;
    } else {
      client->budget += playerRate * elapsed;
      if (client->budget >= playerRate * 1000 && client->budget >= BLOCK_SIZE) {
        client->budget = std::max<int64_t>(playerRate * 1000, BLOCK_SIZE);
      }
    }
    client->time = now;
    if (playerRate != 0 && client->budget < BLOCK_SIZE) {
      continue;
    }
    served++;
    if (globalRate != 0 && globalBudget < BLOCK_SIZE) {
      continue;
    }
    const int got = client->file->Read(block, BLOCK_SIZE);
    if (got <= 0) {
      // The whole pack went out (or the file failed): the connection closes.
      DropConnection(sendingList, client);
      continue;
    }
    const int wrote = client->connection.Write(block, got);
    if (wrote < 0) {
      DropConnection(sendingList, client);
      continue;
    }
    if (wrote < got) {
      client->file->Seek(wrote - got, FS_SEEK_CUR);
      writesWhole = false;
    }
    if (playerRate != 0) client->budget -= wrote;
    if (globalRate != 0) globalBudget -= wrote;
    sendingList.splice(sendingList.end(), sendingList, client);
    if (firstMoved == sendingList.end()) {
      firstMoved = client;
    }
  }
  if (globalRate != 0 && BLOCK_SIZE * static_cast<int64_t>(served) > globalRate * elapsed) {
    globalBudget -= BLOCK_SIZE * static_cast<int64_t>(served) - globalRate * elapsed;
  }
}
