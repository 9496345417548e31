// The notification store of the current frame and the advertising object.
#include "framework/game/NotificationSystem.h"

#include <cstring>

zuNotificationSystemLocal notificationSystemLocal;
zuNotificationSystem* notificationSystem = &notificationSystemLocal;
static zuAdManager adManagerLocal;
zuAdManager* adManager = &adManagerLocal;

const char* zuNotificationSystemLocal::GetNotification(int index) {
  if (index < 0 || index >= count) {
    return nullptr;
  }
  return entries[index];
}

bool zuNotificationSystemLocal::AddNotification(const void* data, int length) {
  if (count == MAX_NOTIFICATIONS) {
    return false;
  }
  // A negative length compares as a huge unsigned one and is refused.
  if (static_cast<uint32_t>(used) + static_cast<uint32_t>(length) > static_cast<uint32_t>(BUFFER_SIZE) ||
      length < 0) {
    return false;
  }
  memcpy(buffer + used, data, static_cast<size_t>(length));
  entries[count] = buffer + used;
  used += length;
  count++;
  return true;
}

void zuNotificationSystemLocal::Clear() {
  count = 0;
  used = 0;
}
