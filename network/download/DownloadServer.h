// The built-in HTTP server of pack downloads. Until it is built it serves nobody.
#pragma once

class kyDownloadServer {
public:
  virtual ~kyDownloadServer() = default;
  virtual void RunFrame() {}
  // Stops serving and releases every connection.
  virtual void Shutdown() {}
};

extern kyDownloadServer* downloadServer;
