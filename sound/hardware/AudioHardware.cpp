// The back end's mix-request queue, device look-up by name or name hash, and the choice of back
// end by s_driver.
#include "sound/hardware/AudioHardware.h"

#include <cstdlib>

#include "corelib/host/CVar.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"
#include "sound/SoundChannel.h"
#include "sound/hardware/AudioHardwareALSA.h"
#include "sound/hardware/AudioHardwareOSS.h"

namespace {

const char* driverNames[] = {"oss", "alsa", nullptr};

void Unlink(audioMixRequest_t* r) {
  r->prev->next = r->next;
  r->next->prev = r->prev;
  r->next = r->prev = r->head = r;
}

// "s_driver oss", "s_driver alsa".
void CompleteDriver(const kyCmdArgs&, argCompletionCallback_t callback) {
  for (int i = 0; driverNames[i]; i++) {
    callback(kyStr::FormatTemp("s_driver %s", driverNames[i]));
  }
}

}  // namespace

// No value list: a list would turn an unknown value into its first entry, "oss", where the choice
// below takes every value but "oss" for ALSA.
kyCVar s_driver("s_driver", "alsa", CVF_ARCHIVE | CVF_SOUND, "sound driver", CompleteDriver);

kyAudioHardware::kyAudioHardware() {
  requestList.head = requestList.next = requestList.prev = requestList.owner = &requestList;
  requestList.emitter = nullptr;
  requestList.emitterChannel = nullptr;
  requestList.nextFree = nullptr;
}

kyAudioHardware::~kyAudioHardware() {
  while (requestList.next != &requestList) {
    Unlink(requestList.next);
  }
  FreeRequestPool();
}

void kyAudioHardware::ReleaseMixRequests() {
  // Queued channels point at records of the pool: they let go before it is freed.
  while (audioMixRequest_t* request = NextMixRequest(nullptr)) {
    if (request->emitterChannel) request->emitterChannel->mixRequest = nullptr;
    RemoveFromMix(request);
  }
  FreeRequestPool();
}

void kyAudioHardware::FreeRequestPool() {
  while (requestGroups) {
    requestGroup_t* previous = requestGroups->previous;
    Mem_Free(requestGroups);
    requestGroups = previous;
  }
  freeRequests = nullptr;
  requestsAllocated = requestsInUse = 0;
}

audioMixRequest_t* kyAudioHardware::AddToMix(kySoundEmitterLocal* emitter, kySoundChannel* channel) {
  if (!freeRequests) {
    requestGroup_t* group = static_cast<requestGroup_t*>(Mem_Alloc(sizeof(requestGroup_t)));
    group->previous = requestGroups;
    requestGroups = group;
    for (int i = REQUESTS_PER_GROUP - 1; i >= 0; i--) {
      audioMixRequest_t* r = &group->records[i];
      r->head = r->next = r->prev = r->owner = r;
      r->emitter = nullptr;
      r->emitterChannel = nullptr;
      r->nextFree = freeRequests;
      freeRequests = r;
    }
    requestsAllocated += REQUESTS_PER_GROUP;
  }
  audioMixRequest_t* r = freeRequests;
  freeRequests = r->nextFree;
  requestsInUse++;
  r->nextFree = nullptr;
  r->emitter = emitter;
  r->emitterChannel = channel;
  r->owner = r;
  // Appended before the head: the new record is last.
  r->head = &requestList;
  r->next = &requestList;
  r->prev = requestList.prev;
  requestList.prev->next = r;
  requestList.prev = r;
  return r;
}

void kyAudioHardware::RemoveFromMix(audioMixRequest_t* request) {
  if (!request) {
    return;
  }
  Unlink(request);
  request->nextFree = freeRequests;
  freeRequests = request;
  requestsInUse--;
}

audioMixRequest_t* kyAudioHardware::NextMixRequest(const audioMixRequest_t* request) const {
  const audioMixRequest_t* next = request ? request->next : requestList.next;
  return next == &requestList ? nullptr : const_cast<audioMixRequest_t*>(next);
}

int kyAudioHardware::FindDevice(bool capture, const char* value) {
  if (kyStr::IsNumeric(value)) {
    return FindDeviceByHash(capture, static_cast<int>(strtol(value, nullptr, 10)));
  }
  return FindDeviceByName(capture, kyWStr::FormatTemp(L"%hs", value));
}

namespace {

// The index of the first listed device whose name matches, or -1.
template <typename Matches>
int FirstListedDevice(kyAudioHardware& hardware, bool capture, Matches matches) {
  soundDeviceList_t devices;
  hardware.ListDevices(capture, devices);
  for (int i = 0; i < devices.Num(); i++) {
    if (matches(devices[i].c_str())) {
      return i;
    }
  }
  return -1;
}

}  // namespace

int kyAudioHardware::FindDeviceByHash(bool capture, int hash) {
  return FirstListedDevice(*this, capture,
                           [hash](const wchar_t* device) { return soundSystem->GetDeviceNameHash(device) == hash; });
}

int kyAudioHardware::FindDeviceByName(bool capture, const wchar_t* name) {
  return FirstListedDevice(*this, capture,
                           [name](const wchar_t* device) { return kyWStr::CompareNoCase(device, name) == 0; });
}

kyAudioHardware* CreateAudioHardware() {
  kyAudioHardware* hardware = nullptr;
  if (kyStr::CompareNoCase(s_driver.GetString(), "oss") == 0) {
    hardware = new kyAudioHardwareOSS;
  } else {
    hardware = new kyAudioHardwareALSA;
  }
  // No fall-back to the other driver: the failing one has said why and switched sound off.
  if (!hardware->Initialize()) {
    delete hardware;
    return nullptr;
  }
  return hardware;
}
