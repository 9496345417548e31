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
};

extern kyImageManager* imageManager;
