// The file-system interface: finds and opens files across the search paths and packs.
#pragma once

class kyFileSystem {
public:
  virtual ~kyFileSystem() = default;
};

