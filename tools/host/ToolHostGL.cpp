// Frame buffer objects for the tools' windows and render targets.
#include "tools/host/ToolHostGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "renderer/Image.h"

// Init fills this as a plain array of pointers, so it may hold nothing but function pointers, in
// exactly the order of the names listed there.
struct zuToolHostGL::functions_t {
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
  void(APIENTRY* GenTextures)(GLsizei, GLuint*);
  void(APIENTRY* DeleteTextures)(GLsizei, const GLuint*);
  void(APIENTRY* BindTexture)(GLenum, GLuint);
  void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
  void(APIENTRY* DrawBuffer)(GLenum);
  void(APIENTRY* ReadBuffer)(GLenum);
  void(APIENTRY* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
  void(APIENTRY* Flush)();
  void(APIENTRY* GetIntegerv)(GLenum, GLint*);
};

struct zuToolHostGL::surface_t {
  GLuint fbo = 0;
  GLuint texture = 0;
  int width = 0;
  int height = 0;
};

// Each colour buffer is a texture; the one selected is attached as the frame buffer's only colour
// attachment, so a tool may exchange the textures of its buffers' engine images between draws and
// still draw into the buffer it names.
class zuToolHostGL::target_t final : public zuRenderTarget {
public:
  // Keeps a reference to the function table, so a target must be destroyed before the table is.
  target_t(functions_t& functions, const renderTargetParms_t& p, kyImageManager* manager)
      : f(functions), parms(p), images(manager) {}
  // Also runs after a Create that failed half way. Names never generated are still 0, which GL
  // ignores when deleting.
  ~target_t() {
    f.DeleteFramebuffers(1, &fbo);
    if (!textures.empty()) f.DeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    // The engine images stay with their manager; only their textures go.
    for (kyImage* image : engineImages) image->PurgeImage();
    if (depth) f.DeleteRenderbuffers(1, &depth);
  }
  // imageBase: the prefix of the buffers' image names.
  bool Create(const std::string& imageBase) {
    baseName = imageBase;
    const GLint filter = parms.filter ? GL_LINEAR : GL_NEAREST;
    const GLint wrap = parms.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    if (images) {
      // The engine's own images, so the tools can bind, mipmap and exchange them as any other.
      for (int i = 0; i < parms.numColorBuffers; i++) {
        // A target named "shadow" with two buffers gets the images "shadow_0" and "shadow_1".
        const std::string imageName = imageBase + "_" + std::to_string(i);
        kyImage* image = images->ImageFromParameters(imageName.c_str(), parms.width, parms.height, GL_RGBA8, TT_2D,
                                                     parms.filter ? TF_LINEAR : TF_NEAREST,
                                                     parms.repeat ? TR_REPEAT : TR_CLAMP);
        // A released target's image keeps its name with the manager, without its texture.
        if (image && !image->texnum) image->Reload(false, true);
        // Images gathered before the failure are already in engineImages, so the destructor purges
        // them.
        if (!image || !image->texnum) return false;
        engineImages.push_back(image);
      }
    } else {
      textures.resize(static_cast<size_t>(parms.numColorBuffers));
      f.GenTextures(parms.numColorBuffers, textures.data());
      for (int i = 0; i < parms.numColorBuffers; i++) {
        f.BindTexture(GL_TEXTURE_2D, textures[i]);
        // Null data only reserves storage; the contents are undefined until something is drawn.
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, parms.width, parms.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // GL's default minifying filter expects mipmaps, and with level 0 alone the texture would
        // be incomplete.
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
      }
      f.BindTexture(GL_TEXTURE_2D, 0);
    }
    f.GenFramebuffers(1, &fbo);
    f.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    // Attach works on whichever frame buffer is bound, so it must follow the bind above.
    Attach(0);
    // Any request for depth or stencil gets the same packed 24 and 8 bit buffer; the exact bit
    // counts asked for are not used.
    if (parms.depthBits || parms.stencilBits) {
      f.GenRenderbuffers(1, &depth);
      f.BindRenderbuffer(GL_RENDERBUFFER, depth);
      f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, parms.width, parms.height);
      f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    // Read before unbinding, since the check concerns the bound frame buffer. An incomplete one
    // makes Acquire drop the target and return null.
    const bool complete = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
  }
  // The viewport is not part of a frame buffer's state, so it is set at every bind. Buffer 0 is
  // selected again each time; an earlier SelectBuffer does not carry over.
  void Bind() override {
    f.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    f.Viewport(0, 0, parms.width, parms.height);
    SelectBuffer(0);
  }
  // The target must be bound. An index out of range keeps the present selection. Attachment 0 is
  // always the one drawn to, because selecting a buffer changes the texture behind it.
  void SelectBuffer(int index) override {
    if (index < 0 || index >= parms.numColorBuffers) return;
    Attach(index);
    f.DrawBuffer(GL_COLOR_ATTACHMENT0);
    f.ReadBuffer(GL_COLOR_ATTACHMENT0);
  }
  int GetNumBuffers() const override { return parms.numColorBuffers; }
  // Null when the host has no image manager: the buffers are then textures of the host's only.
  kyImage* GetImage(int index) const override {
    return index >= 0 && index < static_cast<int>(engineImages.size()) ? engineImages[index] : nullptr;
  }
  int GetWidth() const override { return parms.width; }
  int GetHeight() const override { return parms.height; }
  GLuint FrameBuffer() const { return fbo; }
  const std::string& BaseName() const { return baseName; }
  // The texture of a buffer as it stands now.
  GLuint Texture(int index) const {
    // The index is not checked here; callers keep it within the number of buffers.
    return images ? engineImages[static_cast<size_t>(index)]->texnum : textures[static_cast<size_t>(index)];
  }
  // Attaches a buffer's texture to the frame buffer bound now.
  void Attach(int index) { f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Texture(index), 0); }

private:
  functions_t& f;
  renderTargetParms_t parms;
  kyImageManager* images;
  GLuint fbo = 0;
  GLuint depth = 0;
  std::vector<GLuint> textures;
  std::vector<kyImage*> engineImages;
  // Acquire compares this with new requests to keep the image names of held targets apart.
  std::string baseName;
};

// Defined here, where the nested types are complete, because the unique_ptr members must be able
// to destroy them.
zuToolHostGL::zuToolHostGL() = default;

// All or nothing: ready is set only once each entry point has been found, so the other methods
// test that flag alone and never a single pointer.
bool zuToolHostGL::Init(procLookup_t lookup) {
  if (!lookup) {
    return false;
  }
  f = std::make_unique<functions_t>();
  void** slots = reinterpret_cast<void**>(f.get());
  static const char* const names[] = {
      "glGenFramebuffers",  "glDeleteFramebuffers", "glBindFramebuffer",    "glFramebufferTexture2D",
      "glCheckFramebufferStatus", "glGenRenderbuffers", "glDeleteRenderbuffers", "glBindRenderbuffer",
      "glRenderbufferStorage", "glFramebufferRenderbuffer", "glGenTextures", "glDeleteTextures",
      "glBindTexture",      "glTexImage2D",         "glTexParameteri",      "glDrawBuffer",
      "glReadBuffer",       "glReadPixels",         "glViewport",           "glFlush",
      "glGetIntegerv"};
  // This compares only the counts. A name out of order would still compile and put a function in
  // the wrong slot.
  static_assert(sizeof(names) / sizeof(names[0]) == sizeof(functions_t) / sizeof(void*), "one name an entry");
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
    slots[i] = lookup(names[i]);
    if (!slots[i]) {
      return false;
    }
  }
  ready = true;
  return true;
}

// Without ready, no target or window can have been made. Targets are cleared first, while the
// function table their destructors call still exists. The GL context must be current.
zuToolHostGL::~zuToolHostGL() {
  if (!ready) return;
  targets.clear();
  for (auto& w : windows) {
    f->DeleteFramebuffers(1, &w.second->fbo);
    f->DeleteTextures(1, &w.second->texture);
  }
}

// A handle already prepared keeps its surface and size; changing the size is left to MakeCurrent.
void zuToolHostGL::PrepareWindow(void* handle, int width, int height) {
  if (!ready || !handle || windows.count(handle)) return;
  auto s = std::make_unique<surface_t>();
  // Each side is judged alone: 300 by 0 gives a surface 300 wide and WINDOW_SIZE high.
  s->width = width > 0 && width <= 8192 ? width : WINDOW_SIZE;
  s->height = height > 0 && height <= 8192 ? height : WINDOW_SIZE;
  f->GenFramebuffers(1, &s->fbo);
  f->GenTextures(1, &s->texture);
  f->BindTexture(GL_TEXTURE_2D, s->texture);
  f->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s->width, s->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  f->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  f->BindTexture(GL_TEXTURE_2D, 0);
  f->BindFramebuffer(GL_FRAMEBUFFER, s->fbo);
  f->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture, 0);
  f->BindFramebuffer(GL_FRAMEBUFFER, 0);
  windows[handle] = std::move(s);
}

// An unknown handle binds the host's own surface and returns false, so drawing does not land in
// the window that was current before.
bool zuToolHostGL::MakeCurrent(void* handle, int width, int height) {
  auto it = ready ? windows.find(handle) : windows.end();
  if (it == windows.end()) {
    if (ready) f->BindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
  }
  surface_t& s = *it->second;
  // Resizes only when both sides are usable and one differs, so 0 by 0 keeps the surface as it is.
  // The texture keeps its name, so it stays attached to the frame buffer, but its old contents are
  // lost.
  if (width > 0 && height > 0 && width <= 8192 && height <= 8192 && (width != s.width || height != s.height)) {
    s.width = width;
    s.height = height;
    f->BindTexture(GL_TEXTURE_2D, s.texture);
    f->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.width, s.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    f->BindTexture(GL_TEXTURE_2D, 0);
  }
  f->BindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  // Draw and read buffers belong to the bound frame buffer, so they are set after the bind.
  f->DrawBuffer(GL_COLOR_ATTACHMENT0);
  f->ReadBuffer(GL_COLOR_ATTACHMENT0);
  f->Viewport(0, 0, s.width, s.height);
  return true;
}

void zuToolHostGL::Finish() {
  if (!ready) return;
  f->Flush();
  f->BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reading may happen between a tool's draws, so the bound frame buffer is remembered and put back.
// For an unknown handle the size is 0 by 0 and the result is empty.
std::vector<uint8_t> zuToolHostGL::ReadWindow(void* handle, int& width, int& height) {
  width = height = 0;
  auto it = ready ? windows.find(handle) : windows.end();
  if (it == windows.end()) return {};
  GLint bound = 0;
  f->GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  const surface_t& s = *it->second;
  std::vector<uint8_t> pixels(static_cast<size_t>(s.width) * s.height * 4);
  f->BindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  f->ReadBuffer(GL_COLOR_ATTACHMENT0);
  f->ReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  f->BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  width = s.width;
  height = s.height;
  return pixels;
}

// Returns null when GL is not ready, a side lies outside 1 to 8192, the buffer count lies outside
// 1 to 4, the colour format is not 0, or creation fails. The host owns the target; the pointer
// holds until Release or ReleaseAll.
zuRenderTarget* zuToolHostGL::Acquire(const char* name, const renderTargetParms_t& parms, kyImageManager* images) {
  if (!ready || parms.width <= 0 || parms.height <= 0 || parms.width > 8192 || parms.height > 8192 ||
      parms.numColorBuffers < 1 || parms.numColorBuffers > 4 || parms.colorFormat != 0) {
    return nullptr;
  }
  // The images of a target are named after it, so materials can show them; a second target of
  // the same name while the first is held gets names of its own.
  std::string base = name && name[0] ? name : "_rendertarget";
  // Counts every request that passes the checks, so a suffix is not used twice. If "shadow" is the
  // first request and is still held when asked for again, the second becomes "shadow#2" with the
  // image "shadow#2_0".
  targetSerial++;
  for (const auto& t : targets) {
    if (t->BaseName() == base) {
      base += "#" + std::to_string(targetSerial);
      break;
    }
  }
  auto target = std::make_unique<target_t>(*f, parms, images);
  // The target is still owned locally here, so returning null destroys it and what it had created.
  if (!target->Create(base)) {
    return nullptr;
  }
  targets.push_back(std::move(target));
  return targets.back().get();
}

// Finds the target by address; null or a pointer not in the list is ignored.
void zuToolHostGL::Release(zuRenderTarget* target) {
  for (size_t i = 0; i < targets.size(); i++) {
    if (targets[i].get() == target) {
      targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Ends every pointer handed out by Acquire. StopEngine calls it after unloading the tools and
// before the image manager goes.
void zuToolHostGL::ReleaseAll() { targets.clear(); }

void zuToolHostGL::EndTargets() {
  if (ready) f->BindFramebuffer(GL_FRAMEBUFFER, 0);
}

int zuToolHostGL::BoundFrameBuffer() const {
  if (!ready) return 0;
  GLint bound = 0;
  f->GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  return bound;
}

// The list is in the order of acquiring and its pointers do not own the targets.
std::vector<zuRenderTarget*> zuToolHostGL::Targets() const {
  std::vector<zuRenderTarget*> list;
  for (const auto& t : targets) list.push_back(t.get());
  return list;
}

std::vector<void*> zuToolHostGL::WindowHandles() const {
  std::vector<void*> list;
  for (const auto& w : windows) list.push_back(w.first);
  return list;
}

// The pointer is only compared with the held targets, never followed, so one already released
// simply gives an empty result.
std::vector<uint8_t> zuToolHostGL::ReadTarget(zuRenderTarget* target, int index) {
  for (const auto& t : targets) {
    if (t.get() != target || index < 0 || index >= t->GetNumBuffers()) continue;
    GLint bound = 0;
    f->GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    std::vector<uint8_t> pixels(static_cast<size_t>(t->GetWidth()) * t->GetHeight() * 4);
    // Bound before Attach, which would otherwise change the attachment of whatever frame buffer
    // the caller had bound.
    f->BindFramebuffer(GL_FRAMEBUFFER, t->FrameBuffer());
    t->Attach(index);
    f->ReadBuffer(GL_COLOR_ATTACHMENT0);
    f->ReadPixels(0, 0, t->GetWidth(), t->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    f->BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return pixels;
  }
  return {};
}
