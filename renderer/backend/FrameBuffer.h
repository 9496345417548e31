// Off-screen render targets: named frame buffer objects whose colour attachments are images of the
// image manager (so later passes can sample them) or GL render buffers, with depth and stencil
// attachments. Depth and stencil render buffers of one size and format are shared between frame
// buffers; each colour render buffer belongs to one frame buffer. Every call issues GL on the
// thread that holds the context; there is no lock.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class kyImage;

// Attachment formats of a request.
enum frameBufferFormat_t {
  FBF_NONE = 0,
  FBF_RGB8 = 1,
  FBF_RGBA4 = 2,
  FBF_RGBA8 = 3,
  FBF_RGBA16F = 4,
  FBF_RGBA32F = 5,
  FBF_R32F = 6,
  FBF_DEPTH16 = 7,
  FBF_DEPTH24 = 8,
  FBF_STENCIL8 = 9,
  FBF_DEPTH24_STENCIL8 = 10
};

// What a frame buffer is asked to hold, copied into it.
struct frameBufferParms_t {
  int32_t width;
  int32_t height;
  int32_t colorFormat;
  int32_t depthFormat;
  int32_t stencilFormat;
  int32_t numColorImages;  // 0: one colour render buffer
  bool depthAsImage;
  bool colorMipmaps;
  int32_t repeat;  // the image manager's repeat code of the colour images
};

// A GL render buffer: a depth or stencil one is shared by every frame buffer of its size and
// format, a colour one has a single user.
struct frameBufferStorage_t {
  int32_t width;
  int32_t height;
  int32_t format;
  int32_t glName;  // -1: no storage
  int32_t refCount;
};

class zuFrameBuffer {
public:
  zuFrameBuffer(const char* name, const frameBufferParms_t& parms);
  virtual ~zuFrameBuffer();
  zuFrameBuffer(const zuFrameBuffer&) = delete;
  zuFrameBuffer& operator=(const zuFrameBuffer&) = delete;

  // Makes the GL objects when there are none, then binds this frame buffer.
  virtual void Bind();
  // Attaches colour image index at the first colour attachment point.
  virtual void BindColorAttachment(int index);
  // Attaches any image at the first colour attachment point; the frame buffer's status.
  virtual bool AttachImage(kyImage* image);

  bool CheckStatus();
  // The GL internal format of a format code; an unknown code is an error and gives 0.
  static int GLFormat(int code);

  // (Re)makes the frame buffer object and its attachments; the frame buffer object stays -1 when
  // the result is incomplete.
  void CreateGLObjects();
  void DestroyGLObjects();

  // Takes a request's parameters; the GL objects are made again by CreateGLObjects.
  void SetParms(const frameBufferParms_t& requested);
  // Whether the frame buffer was made with these parameters.
  bool Holds(const frameBufferParms_t& requested) const;

  const char* GetName() const { return name.c_str(); }
  const frameBufferParms_t& GetParms() const { return parms; }
  bool IsRectangle() const { return rectangle; }
  int GetGLName() const { return glName; }
  int NumColorImages() const { return numColorSlots; }
  kyImage* GetColorImage(int index) const;
  kyImage* GetDepthImage() const { return depthImage; }
  int NumRenderBuffers() const { return renderBuffers.Num(); }
  const frameBufferStorage_t* GetRenderBuffer(int index) const { return renderBuffers[index]; }

private:
  // Attaches a format at a GL attachment point, as an image named after this frame buffer and
  // the suffix, or as a shared render buffer. Null for a render buffer or no format.
  kyImage* AttachFormat(unsigned attachment, int format, bool asImage, const char* suffix, bool mipmaps, int filter,
                        int repeat);
  void AttachRenderBuffer(unsigned attachment, int format);

  kyStr name;
  bool rectangle = false;
  int32_t glName = -1;
  frameBufferParms_t parms;
  kyImage** colorImages = nullptr;
  int numColorSlots = 0;
  kyImage* depthImage = nullptr;
  kyList<frameBufferStorage_t*> renderBuffers;
};

class zuFrameBufferManager {
public:
  zuFrameBufferManager();
  virtual ~zuFrameBufferManager();

  // The frame buffer of that name (case ignored), made again when its parameters differ from the
  // request's, else a new one; none without frame buffer objects or when the result is
  // incomplete. An empty name is fatal.
  virtual zuFrameBuffer* RequestFrameBuffer(const char* name, const frameBufferParms_t& parms);
  virtual void ReleaseFrameBuffer(zuFrameBuffer* frameBuffer);
  // Binds the window's frame buffer.
  virtual void BindDefault();

  // Destroys every frame buffer and the render buffers.
  void Shutdown();
  // Makes the GL objects of every frame buffer again (after the images were reloaded).
  void ReloadAll();

  int NumFrameBuffers() const { return frameBuffers.Num(); }
  int NumRenderBuffers() const { return renderBuffers.Num(); }

  // The pool of render buffers; only depth and stencil formats are shared.
  frameBufferStorage_t* AcquireRenderBuffer(int width, int height, int format);
  void ReleaseRenderBuffer(frameBufferStorage_t* storage);

private:
  kyList<zuFrameBuffer*> frameBuffers;
  kyList<frameBufferStorage_t*> renderBuffers;
};

extern zuFrameBufferManager frameBufferManager;

// Whether frame buffer objects can be used now (GL runs and offers them).
bool R_HasFrameBufferObjects();
