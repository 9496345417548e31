// Frame buffer objects over images and shared render buffers, and the back end's binding of them.
#include "renderer/backend/FrameBuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"

// Builds GL frame buffer objects from images and render buffers, and keeps them by name in one
// global manager. A request reuses the record whose name and parameters match; otherwise
// CreateGLObjects attaches colour, depth and stencil, checks the result and binds the window's
// frame buffer again. Images come from the image manager, render buffers from a reference-counted
// pool that DestroyGLObjects gives them back to. Attach and status calls act on whichever frame
// buffer is bound, so Bind comes first. GL objects have to be destroyed while the context lives,
// because the destructors free only records.
zuFrameBufferManager frameBufferManager;

namespace {

constexpr GLenum FLOAT_R32_NV = 0x8880;
// Dropped from newer GL headers; old drivers still answer it.
constexpr GLenum INCOMPLETE_DUPLICATE_ATTACHMENT = 0x8CD8;

// A power of two has a single bit set, so clearing its lowest bit leaves 0: 256 & 255 is 0, while
// 640 & 639 is 512. Zero and negative sizes are refused first.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

// The two entry points are tested besides the capability flag, so callers may call them without a
// test of their own once this is true.
bool R_HasFrameBufferObjects() {
  return glConfig.initialized && glConfig.hasFrameBufferObjects && glExtTable.glGenFramebuffersEXT &&
         glExtTable.glBindFramebufferEXT;
}

// ---- frame buffers

zuFrameBuffer::zuFrameBuffer(const char* bufferName, const frameBufferParms_t& requested) : name(bufferName) {
  renderBuffers.SetGranularity(16);
  SetParms(requested);
}

// Changes only the record; GL objects already made keep their old size until CreateGLObjects runs.
// A 640 x 480 request becomes a rectangle target, and since rectangle textures have no mipmap
// levels, its colorMipmaps is cleared here.
void zuFrameBuffer::SetParms(const frameBufferParms_t& requested) {
  parms = requested;
  rectangle = !IsPowerOfTwo(parms.width) || !IsPowerOfTwo(parms.height);
  if (rectangle) {
    parms.colorMipmaps = false;
  }
}

bool zuFrameBuffer::Holds(const frameBufferParms_t& requested) const {
  // Reduced the same way as in SetParms. Compared raw, a 640 x 480 request with mipmaps would
  // never match its own record and would be rebuilt at each request.
  const bool mipmaps = requested.colorMipmaps && IsPowerOfTwo(requested.width) && IsPowerOfTwo(requested.height);
  return parms.width == requested.width && parms.height == requested.height &&
         parms.colorFormat == requested.colorFormat && parms.depthFormat == requested.depthFormat &&
         parms.stencilFormat == requested.stencilFormat && parms.numColorImages == requested.numColorImages &&
         parms.depthAsImage == requested.depthAsImage && parms.colorMipmaps == mipmaps &&
         parms.repeat == requested.repeat;
}

// GL objects go through DestroyGLObjects first (release, shutdown); the records alone go here.
zuFrameBuffer::~zuFrameBuffer() { delete[] colorImages; }

int zuFrameBuffer::GLFormat(int code) {
  switch (code) {
    case FBF_NONE: return 0;
    case FBF_RGB8: return GL_RGB8;
    case FBF_RGBA4: return GL_RGBA4;
    case FBF_RGBA8: return GL_RGBA8;
    case FBF_RGBA16F: return GL_RGBA16F_ARB;
    case FBF_RGBA32F: return GL_RGBA32F_ARB;
    case FBF_R32F: return FLOAT_R32_NV;
    case FBF_DEPTH16: return GL_DEPTH_COMPONENT16;
    case FBF_DEPTH24: return GL_DEPTH_COMPONENT24;
    case FBF_STENCIL8: return GL_STENCIL_INDEX8_EXT;
    case FBF_DEPTH24_STENCIL8: return GL_DEPTH24_STENCIL8_EXT;
    default: break;
  }
  common->Error("zuFrameBuffer::GLFormat : Unknown format %d", code);
  return 0;
}

// Null for an index out of range, before the GL objects exist, and for a frame buffer whose colour
// is a render buffer, whose one slot stays empty.
kyImage* zuFrameBuffer::GetColorImage(int index) const {
  return colorImages && index >= 0 && index < numColorSlots ? colorImages[index] : nullptr;
}

void zuFrameBuffer::Bind() {
  // CreateGLObjects ends with the window's frame buffer bound, so the bind below is needed even
  // right after creation. When creation fails the name stays -1, the window's frame buffer stays
  // bound, and the next Bind tries again.
  if (glName == -1) {
    CreateGLObjects();
  }
  if (glName != -1 && glExtTable.glBindFramebufferEXT) {
    glExtTable.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(glName));
  }
}

// Replaces what is attached at colour point 0 of the bound frame buffer, so this one must be bound
// already. An index without an image leaves the attachment as it was.
void zuFrameBuffer::BindColorAttachment(int index) {
  kyImage* image = GetColorImage(index);
  if (!image || !glExtTable.glFramebufferTexture2DEXT) {
    return;
  }
  glExtTable.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                       rectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D, image->texnum, 0);
}

// The texture target follows this frame buffer's own shape, not the image's: a rectangle frame
// buffer needs a rectangle image, a power-of-two one a 2D image. The image replaces the colour
// attachment until another is attached.
bool zuFrameBuffer::AttachImage(kyImage* image) {
  if (!image || !glExtTable.glFramebufferTexture2DEXT) {
    return false;
  }
  glExtTable.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                       rectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D, image->texnum, 0);
  return CheckStatus();
}

// Asks about the frame buffer bound now, which need not be this object. Anything but complete is
// logged, by name where the code is known and in hex otherwise, and gives false.
bool zuFrameBuffer::CheckStatus() {
  if (!glExtTable.glCheckFramebufferStatusEXT) {
    return false;
  }
  const GLenum status = glExtTable.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  const char* text = nullptr;
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT: return true;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: text = "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
      text = "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
      break;
    case INCOMPLETE_DUPLICATE_ATTACHMENT:
      text = "GL_FRAMEBUFFER_INCOMPLETE_DUPLICATE_ATTACHMENT_EXT";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: text = "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: text = "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: text = "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: text = "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"; break;
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT: text = "GL_FRAMEBUFFER_UNSUPPORTED_EXT"; break;
    default: break;
  }
  if (text) {
    common->Warning("zuFrameBuffer::CheckStatus : %s", text);
  } else {
    common->Warning("zuFrameBuffer::CheckStatus : 0x%x", status);
  }
  return false;
}

void zuFrameBuffer::CreateGLObjects() {
  // Starting from nothing makes this usable for a rebuild: the old object is deleted and its
  // render buffers returned before new ones are acquired, so changed parameters leave no old
  // attachments behind.
  DestroyGLObjects();
  if (!R_HasFrameBufferObjects()) {
    return;
  }
  GLuint fbo = 0;
  glExtTable.glGenFramebuffersEXT(1, &fbo);
  glName = static_cast<int32_t>(fbo);
  glExtTable.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);

  // Every colour image goes to the one attachment point; the last attached (index 0) stays.
  const int numImages = parms.numColorImages;
  if (numImages >= 1) {
    numColorSlots = numImages;
    colorImages = new kyImage*[numImages]();
    for (int i = numImages - 1; i >= 0; i--) {
      kyStr suffix;
      if (numImages > 1) {
        // A single image takes the frame buffer's bare name; with three, the suffixes are 2, 1 and
        // 0, in that order of creation.
        suffix = kyStr(i);
      }
      colorImages[i] = AttachFormat(GL_COLOR_ATTACHMENT0_EXT, parms.colorFormat, true, suffix.c_str(),
                                    parms.colorMipmaps, parms.colorMipmaps ? 3 : 0, parms.repeat);
    }
  } else {
    // The one slot is left null, so NumColorImages gives 1 while GetColorImage(0) gives null.
    numColorSlots = 1;
    colorImages = new kyImage*[1]();
    AttachFormat(GL_COLOR_ATTACHMENT0_EXT, parms.colorFormat, false, "", false, 0, parms.repeat);
  }

  int depthFormat = parms.depthFormat;
  int stencilFormat = parms.stencilFormat;
  // Only the local copies change to the packed format. parms keeps what was asked for, so Holds
  // still matches the same request later.
  if (glConfig.hasPackedDepthStencil && depthFormat == FBF_DEPTH24 && stencilFormat == FBF_STENCIL8) {
    depthFormat = stencilFormat = FBF_DEPTH24_STENCIL8;
  }
  depthImage = AttachFormat(GL_DEPTH_ATTACHMENT_EXT, depthFormat, parms.depthAsImage, "d", false, 1, 1);
  if (parms.depthAsImage && stencilFormat == FBF_DEPTH24_STENCIL8) {
    // The packed image carries the stencil too: the same texture at the stencil point.
    if (depthImage) {
      glExtTable.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                           rectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D, depthImage->texnum,
                                           0);
    }
  } else {
    // With packed depth and stencil as render buffers, this finds the storage the depth call has
    // just acquired. It is then listed twice with two references, and DestroyGLObjects gives both
    // back.
    AttachFormat(GL_STENCIL_ATTACHMENT_EXT, stencilFormat, false, "d", false, 1, 1);
  }

  if (imageManager) {
    imageManager->UnbindCurrentUnit();
  }
  // The check has to come before BindDefault, since the status is read from the bound frame
  // buffer. On failure everything is undone and the name is -1 again, which is how callers
  // recognise it.
  if (!CheckStatus()) {
    DestroyGLObjects();
  }
  frameBufferManager.BindDefault();
}

kyImage* zuFrameBuffer::AttachFormat(unsigned attachment, int format, bool asImage, const char* suffix, bool mipmaps,
                                     int filter, int repeat) {
  if (format == FBF_NONE) {
    return nullptr;
  }
  if (!asImage) {
    AttachRenderBuffer(attachment, format);
    return nullptr;
  }
  if (!imageManager) {
    return nullptr;
  }
  kyStr imageName;
  // The image name starts with exactly one added underscore unless it already has one: "scene"
  // with suffix "1" gives "_scene_1", and "_scene" without a suffix stays "_scene".
  imageName.Format("%s%s%s%s", name[0] == '_' ? "" : "_", name.c_str(), suffix[0] ? "_" : "", suffix);
  kyImage* image = imageManager->ImageFromParameters(imageName.c_str(), parms.width, parms.height, GLFormat(format),
                                                     rectangle ? TT_RECT : TT_2D, filter, repeat);
  if (mipmaps) {
    image->GenerateMipmaps();
  }
  glExtTable.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment,
                                       rectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D, image->texnum, 0);
  return image;
}

void zuFrameBuffer::AttachRenderBuffer(unsigned attachment, int format) {
  frameBufferStorage_t* storage = frameBufferManager.AcquireRenderBuffer(parms.width, parms.height, format);
  glExtTable.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
                                          static_cast<GLuint>(storage->glName));
  // Each entry stands for one reference taken in AcquireRenderBuffer, so the list may hold the
  // same storage more than once.
  renderBuffers.Append(storage);
}

void zuFrameBuffer::DestroyGLObjects() {
  if (glName != -1) {
    if (glExtTable.glDeleteFramebuffersEXT) {
      const GLuint fbo = static_cast<GLuint>(glName);
      glExtTable.glDeleteFramebuffersEXT(1, &fbo);
    }
    glName = -1;
  }
  // Frees the array of pointers only; the images belong to the image manager and are not released
  // here.
  delete[] colorImages;
  colorImages = nullptr;
  numColorSlots = 0;
  depthImage = nullptr;
  for (int i = 0; i < renderBuffers.Num(); i++) {
    frameBufferManager.ReleaseRenderBuffer(renderBuffers[i]);
  }
  renderBuffers.Clear();
}

// ---- the manager

zuFrameBufferManager::zuFrameBufferManager() {
  frameBuffers.SetGranularity(16);
  renderBuffers.SetGranularity(16);
}

zuFrameBufferManager::~zuFrameBufferManager() {
  // The process is ending: GL may be gone, so only the records are freed.
  frameBuffers.DeleteContents(true);
  renderBuffers.DeleteContents(true);
}

void zuFrameBufferManager::Shutdown() {
  // ReleaseFrameBuffer removes the entry from the list, so the loop takes the last one until none
  // is left instead of stepping an index.
  while (frameBuffers.Num() > 0) {
    ReleaseFrameBuffer(frameBuffers[frameBuffers.Num() - 1]);
  }
  // Every record went with its last user; any left over is freed with its storage.
  for (int i = 0; i < renderBuffers.Num(); i++) {
    if (renderBuffers[i]->glName != -1 && glExtTable.glDeleteRenderbuffersEXT) {
      const GLuint rb = static_cast<GLuint>(renderBuffers[i]->glName);
      glExtTable.glDeleteRenderbuffersEXT(1, &rb);
    }
  }
  renderBuffers.DeleteContents(true);
}

void zuFrameBufferManager::ReloadAll() {
  for (int i = 0; i < frameBuffers.Num(); i++) {
    // Records stay at their addresses, so pointers to them remain valid; the GL names and image
    // pointers read from them before do not.
    frameBuffers[i]->CreateGLObjects();
  }
}

zuFrameBuffer* zuFrameBufferManager::RequestFrameBuffer(const char* name, const frameBufferParms_t& parms) {
  if (!name || !name[0]) {
    common->FatalError("zuFrameBufferManager::RequestFrameBuffer : NULL name");
  }
  if (!R_HasFrameBufferObjects()) {
    return nullptr;
  }
  zuFrameBuffer* found = nullptr;
  for (int i = 0; i < frameBuffers.Num() && !found; i++) {
    if (kyStr::CompareNoCase(frameBuffers[i]->GetName(), name) == 0) {
      found = frameBuffers[i];
    }
  }
  // The match looks at parameters only. A record whose GL objects are gone is returned too, and
  // its next Bind makes them.
  if (found && found->Holds(parms)) {
    return found;
  }
  // An unknown format is refused before anything is made or changed, so the error leaves no
  // half-built buffer.
  zuFrameBuffer::GLFormat(parms.colorFormat);
  zuFrameBuffer::GLFormat(parms.depthFormat);
  zuFrameBuffer::GLFormat(parms.stencilFormat);
  if (found) {
    // Same name, other parameters (a new mode's screenshot size, a capture at another size): the
    // record keeps its identity for those holding it and is made again at what was asked.
    found->SetParms(parms);
    found->CreateGLObjects();
    if (found->GetGLName() == -1) {
      ReleaseFrameBuffer(found);
      return nullptr;
    }
    return found;
  }
  zuFrameBuffer* frameBuffer = new zuFrameBuffer(name, parms);
  // Listed before its GL objects are made, so a failure can go through ReleaseFrameBuffer like any
  // other release.
  frameBuffers.Append(frameBuffer);
  frameBuffer->CreateGLObjects();
  if (frameBuffer->GetGLName() == -1) {
    ReleaseFrameBuffer(frameBuffer);
    return nullptr;
  }
  return frameBuffer;
}

void zuFrameBufferManager::ReleaseFrameBuffer(zuFrameBuffer* frameBuffer) {
  if (!frameBuffer) {
    return;
  }
  // Has to precede the delete: the destructor would leave the GL object alive and the render
  // buffers' references counted.
  frameBuffer->DestroyGLObjects();
  frameBuffers.Remove(frameBuffer);
  delete frameBuffer;
}

void zuFrameBufferManager::BindDefault() {
  if (R_HasFrameBufferObjects()) {
    glExtTable.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  }
}

frameBufferStorage_t* zuFrameBufferManager::AcquireRenderBuffer(int width, int height, int format) {
  frameBufferStorage_t* storage = nullptr;
  // Depth and stencil are scratch between passes and can be shared; a colour render buffer holds
  // a frame buffer's picture, which another frame buffer drawing into it would overwrite.
  const bool shared = format >= FBF_DEPTH16;
  for (int i = 0; i < renderBuffers.Num() && shared; i++) {
    frameBufferStorage_t* s = renderBuffers[i];
    if (s->width == width && s->height == height && s->format == format) {
      storage = s;
      break;
    }
  }
  if (!storage) {
    // Starts with no GL name and no users; the steps below create the storage and count the first
    // user, the same path a reused record takes.
    storage = new frameBufferStorage_t{width, height, format, -1, 0};
    renderBuffers.Append(storage);
  }
  if (storage->glName == -1) {
    GLuint rb = 0;
    glExtTable.glGenRenderbuffersEXT(1, &rb);
    glExtTable.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb);
    glExtTable.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, static_cast<GLenum>(zuFrameBuffer::GLFormat(format)),
                                        width, height);
    storage->glName = static_cast<int32_t>(rb);
  }
  storage->refCount++;
  return storage;
}

void zuFrameBufferManager::ReleaseRenderBuffer(frameBufferStorage_t* storage) {
  // With two users, the first release lowers the count to 1 and returns; the second reaches 0 and
  // deletes the GL storage and the record, after which the pointer is invalid.
  if (!storage || --storage->refCount > 0) {
    return;
  }
  if (storage->glName != -1 && glExtTable.glDeleteRenderbuffersEXT) {
    const GLuint rb = static_cast<GLuint>(storage->glName);
    glExtTable.glDeleteRenderbuffersEXT(1, &rb);
  }
  renderBuffers.Remove(storage);
  delete storage;
}
