// The per-frame notification store and the advertising interface handed to the game module.
#pragma once

#include <cstdint>

class zuNotificationSystem {
public:
  virtual int GetNumNotifications() = 0;
  // Null for an index outside 0 .. count - 1.
  virtual const char* GetNotification(int index) = 0;

protected:
  ~zuNotificationSystem() = default;
};

class zuNotificationSystemLocal : public zuNotificationSystem {
public:
  static constexpr int MAX_NOTIFICATIONS = 16;
  static constexpr int BUFFER_SIZE = 1024;

  int GetNumNotifications() override { return count; }
  const char* GetNotification(int index) override;
  // Copies length bytes (the caller includes a terminator when it wants one); false when full.
  bool AddNotification(const void* data, int length);
  // Forgets the texts; earlier pointers must not be used.
  void Clear();

private:
  char buffer[BUFFER_SIZE];
  int32_t used = 0;
  int32_t count = 0;
  const char* entries[MAX_NOTIFICATIONS] = {};
};

// Every operation does nothing; the game module always gets a valid object.
class zuAdManager {
public:
  virtual ~zuAdManager() = default;
  virtual void AdHookA() {}
  virtual void AdHookB() {}
  virtual bool AdQuery() { return false; }
  virtual void AdHookC() {}
};

extern zuNotificationSystemLocal notificationSystemLocal;
extern zuNotificationSystem* notificationSystem;
extern zuAdManager* adManager;
