// The records exchanged between the editor host and a tool plug-in through the plug-in's entry
// point "GetToolAPI", the tool object the host drives, and the host's own interfaces the tools call.
// Shared by the host and every plug-in.
#pragma once

#include <cstdint>

class kySys;
class kyCommon;
class kyCmdSystem;
class kyCVarSystem;
class kyFileSystem;
class kyRenderSystem;
class kyRenderModelManager;
class kyDeclManager;
class kyImageManager;
class kyImage;
class kyRenderWorld;
class kyStrPool;
class kyStrAllocator;
class kyToolWStrAllocator;
class kyCmdArgs;
class kyVec3;
class kyAngles;

constexpr int TOOL_API_VERSION = 1;

// The host's own services. Window and device-context handles are the host's opaque handles.
class zuToolHostServices {
public:
  virtual void* GetMainWindow() = 0;
  // Readies a window for GL drawing, once at its creation.
  virtual void PrepareWindowGL(void* deviceContext) = 0;
  // Makes the shared GL context current on the window before a paint.
  virtual void MakeCurrentGL(void* deviceContext) = 0;
  // Ends a paint's drawing.
  virtual void FinishGL() = 0;
  // The host's own handle, on which the context is made current again after a plug-in paint.
  virtual void* GetHostDC() = 0;
  // Null when the driver has no such entry point.
  virtual void* GetGLProcAddress(const char* name) = 0;
  virtual void NotifyToolStarted() = 0;
  virtual void NotifyToolShutdown() = 0;

protected:
  ~zuToolHostServices() = default;
};

class zuGameView {
public:
  // True while a game view of a running map exists.
  virtual bool IsGameViewActive() = 0;
  virtual void GetGamePosition(kyVec3& out) = 0;
  virtual void GetViewAngles(kyAngles& out) = 0;
  virtual void GetViewOrigin(kyVec3& out) = 0;
  // Null without a running map.
  virtual kyRenderWorld* GetRenderWorld() = 0;
  virtual const char* GetMapName() = 0;

protected:
  ~zuGameView() = default;
};

struct toolGameRecord_s {
  void* reserved;
  kyRenderWorld* renderWorld;  // of the running map, or null
};
static_assert(sizeof(toolGameRecord_s) == 2 * sizeof(void*), "the game record is 2 pointer-sized words");

class zuEditorInterface {
public:
  // Index of the first command argument that belongs to the tool.
  virtual int GetFirstToolArgument() = 0;
  virtual void RequestUpdate(int what, bool immediate, int reserved) = 0;

protected:
  ~zuEditorInterface() = default;
};

class zuRenderStateInterface {
public:
  virtual void EndDrawing() = 0;

protected:
  ~zuRenderStateInterface() = default;
};

// Width and height, then the allocator's seven fields.
struct renderTargetParms_t {
  int32_t width;
  int32_t height;
  int32_t numColorBuffers;  // 1 to 4
  int32_t colorFormat;      // 0: RGBA8
  int32_t depthBits;        // 0 or 24
  int32_t stencilBits;      // 0 or 8
  int32_t filter;           // 0 nearest, 1 linear
  int32_t repeat;           // 0 clamp, 1 repeat
  int32_t reserved;
};
static_assert(sizeof(renderTargetParms_t) == 36, "width, height and seven fields");

class zuRenderTarget {
public:
  // Binds the target for drawing, with colour buffer 0 selected and the viewport over it.
  virtual void Bind() = 0;
  // Selects the colour buffer drawn into.
  virtual void SelectBuffer(int index) = 0;
  virtual int GetNumBuffers() const = 0;
  // The engine image of a colour buffer; null outside 0 .. GetNumBuffers() - 1.
  virtual kyImage* GetImage(int index) const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;

protected:
  ~zuRenderTarget() = default;
};

class zuRenderTargetAllocator {
public:
  // Null when the parameters are out of range or the driver refuses.
  virtual zuRenderTarget* AcquireRenderTarget(const char* name, const renderTargetParms_t& parms) = 0;
  virtual void ReleaseRenderTarget(zuRenderTarget* target) = 0;
  // Ends drawing into targets: the host's own frame buffer is bound again.
  virtual void EndRenderTargets() = 0;

protected:
  ~zuRenderTargetAllocator() = default;
};

// The render-binding handles of a material's diffuse texture, local map and specular map.
struct renderBindingHandles_s {
  void* diffuse;
  void* local;
  void* specular;
};
static_assert(sizeof(renderBindingHandles_s) == 3 * sizeof(void*), "three handles");

// Filled by the host; the plug-in copies it. Every word is pointer-sized (the version is padded).
struct toolImport_s {
  int32_t version;
  kySys* sys;
  zuToolHostServices* hostServices;
  kyCommon* common;
  kyCmdSystem* cmdSystem;
  kyCVarSystem* cvarSystem;
  kyFileSystem* fileSystem;
  kyRenderSystem* renderSystem;
  kyRenderModelManager* renderModelManager;
  kyDeclManager* declManager;
  kyImageManager* imageManager;
  toolGameRecord_s* game;
  zuGameView* gameView;
  zuRenderStateInterface* renderState;
  zuRenderTargetAllocator* renderTargets;
  renderBindingHandles_s* renderBindings;
  zuEditorInterface* editor;
  kyStrAllocator* strAllocator;
  kyToolWStrAllocator* wstrAllocator;  // of 16-bit characters, the plug-ins' wide text
  kyStrPool* dictKeyPool;
  kyStrPool* dictValuePool;
};
static_assert(sizeof(toolImport_s) == 21 * sizeof(void*), "the import record is 21 pointer-sized words");

// One entry of a tool's command table.
struct toolCommand_s {
  const char* name;
  const char* argument;  // handed to Init
  const char* description;
  const char* extension;
};
static_assert(sizeof(toolCommand_s) == 4 * sizeof(void*), "four texts");

// The tool the host drives, its operations in this order.
class zuGameTool {
public:
  enum eToolInitResult : int32_t {
    TOOL_INIT_FAILED = 0,
    TOOL_INIT_ACTIVE = 1,  // the tool stays active: the per-frame hooks run until it shuts down
    TOOL_INIT_DONE = 2,    // the work was done inside Init
  };

  virtual ~zuGameTool() = default;
  virtual int GetNumCommands() const = 0;
  virtual const toolCommand_s* GetCommand(int index) const = 0;
  virtual eToolInitResult Init(const kyCmdArgs& args) = 0;
  virtual bool FlagQueryA() { return false; }
  virtual bool Shutdown() = 0;
  // Once per host frame while the tool is active: first the message pump, then the view work.
  virtual bool Frame() { return true; }
  virtual bool PostFrame() { return true; }
  virtual bool FlagQueryB(int) { return false; }
  virtual int SendToolMessage(int /*message*/, int /*argument*/, void* /*data*/) { return 0; }
  virtual const char* GetToolName() const = 0;
  virtual bool PreTranslateMessage(void* /*message*/) { return false; }
};

// Messages every plug-in's tool library answers through SendToolMessage, whatever its tool.
enum toolLibraryMessage_t : int32_t {
  // data: two class names, { class, base }; answers 1 when the class is the base or derives from
  // it in the plug-in's numbered class tree, 0 when not, -1 for a name the plug-in does not know.
  TOOL_MESSAGE_IS_TYPE = 0x7101,
  // data: a toolTextRequest_s (its class unused); its text gets the plug-in's registry as three
  // lines, "classes <n>: <names>", "creation functions <n>" and "descriptors <n>: <keys>", names
  // and keys in load order one space apart; answers the number of classes.
  TOOL_MESSAGE_DESCRIBE_REGISTRY = 0x7102,
  // data: a toolTextRequest_s naming a class; one object of it is created by name and deleted
  // again, its text gets the keys of the descriptors the object published, one space apart, and
  // the answer is their number: -1 when no object came, -2 when the object is not editable.
  TOOL_MESSAGE_PUBLISHED_PROPERTIES = 0x7103,
};

// The text a library message fills: cut to size - 1 characters and always terminated.
struct toolTextRequest_s {
  const char* className;
  char* text;
  int32_t size;
};

struct toolExport_s {
  int32_t version;
  zuGameTool* tool;
};
static_assert(sizeof(toolExport_s) == 2 * sizeof(void*), "the export record is 2 pointer-sized words");

typedef toolExport_s* (*GetToolAPI_t)(toolImport_s* import);
