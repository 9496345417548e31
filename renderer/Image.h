// Texture images and the image manager, as far as map loading and the splash screen reach them.
#pragma once

class kyImage {
public:
  virtual ~kyImage() = default;
  // Frees the image's texture; it loads again when next used.
  virtual void PurgeImage() = 0;
};

class kyImageManager {
public:
  virtual ~kyImageManager() = default;
  // Loads every image still waiting for its data; returns how many were loaded.
  virtual int LoadPendingImages(bool updateLoadingScreen) = 0;
  // The image a render capture copies into, found or made by name (a cube map for cube faces);
  // null when none can be had.
  virtual kyImage* ImageForCapture(const char* name, bool cubeMap) {
    (void)name, (void)cubeMap;
    return nullptr;
  }
};

extern kyImageManager* imageManager;
