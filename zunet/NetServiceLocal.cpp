// The online service: no back end is connected yet, so it signs nobody in.
#include "zunet/NetService.h"

class zuNetServiceLocal : public zuNetService {
public:
  void Init() override {}
  void Shutdown() override {}
  void RunFrame() override {}
};

static zuNetServiceLocal netServiceLocal;
zuNetService* netService = &netServiceLocal;
