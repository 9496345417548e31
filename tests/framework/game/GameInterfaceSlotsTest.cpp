// The interfaces a game module or tool calls by position keep their operations in their agreed
// virtual-table slots. With the Itanium C++ ABI a pointer to a virtual member function holds
// 1 + the byte offset of its slot, so each table below reads the slot of every operation.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "framework/session/Session.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "tests/support/VirtualSlots.h"

namespace {

// Each test here lists the operations in the order callers rely on and compares their positions in
// the virtual table. A separately built module calls by slot index, not by name, so an operation
// inserted, removed or moved within the list shifts those behind it and such a module would run
// the wrong function. New operations therefore go behind the listed ones.
TEST(GameInterfaceSlots, CommonKeepsItsThirtyEightOperationsInOrder) {
  // The order of this list is the agreement itself: Init comes first and GameHook38 last. A
  // mismatch with the class means the declarations moved, so editing the list to match would only
  // hide a break for modules already built against the old order.
  std::vector<slot_t> slots = {
      SLOT(kyCommon, Init),
      SLOT(kyCommon, Shutdown),
      SLOT(kyCommon, Quit),
      SLOT(kyCommon, IsInitialized),
      SLOT(kyCommon, Frame),
      SLOT(kyCommon, RunFixedTics),
      SLOT(kyCommon, StartupVariable),
      SLOT(kyCommon, WriteConfigToFile),
      SLOT(kyCommon, WriteFlaggedCVarsToFile),
      SLOT(kyCommon, BeginRedirect),
      SLOT(kyCommon, EndRedirect),
      SLOT(kyCommon, SetRefreshOnPrint),
      SLOT(kyCommon, Printf),
      SLOT(kyCommon, PrintfNoRefresh),
      SLOT(kyCommon, VPrintf),
      SLOT(kyCommon, DPrintf),
      SLOT(kyCommon, Warning),
      SLOT(kyCommon, WarningNoRefresh),
      SLOT(kyCommon, DWarning),
      SLOT(kyCommon, PrintWarnings),
      SLOT(kyCommon, ClearWarnings),
      SLOT(kyCommon, Error),
      SLOT(kyCommon, FatalError),
      SLOT(kyCommon, DrawSplashScreen),
      SLOT(kyCommon, EnableWarnings),
      SLOT(kyCommon, DisableWarnings),
      SLOT(kyCommon, SessionLoadingUpdate),
      SLOT(kyCommon, NotifyGame),
      SLOT(kyCommon, GetLanguageDict),
      SLOT(kyCommon, LocalizeText),
      SLOT(kyCommon, LocalizeDeclText),
      SLOT(kyCommon, GetNumVideoModes),
      SLOT(kyCommon, GetVideoMode),
      SLOT(kyCommon, GetGameSoundWorld),
      SLOT(kyCommon, GetMenuSoundWorld),
      SLOT(kyCommon, WriteConfiguration),
      SLOT(kyCommon, GetConstant2),
      SLOT(kyCommon, GameHook38),
  };
  // The count guards the list, not the class: a line dropped or added here by mistake stops the
  // test before the slots are compared.
  ASSERT_EQ(slots.size(), 38u);
  // The Itanium C++ ABI gives a virtual destructor two entries, so one declared first fills slots
  // 0 and 1 and the first operation starts at slot 2. The 38 operations then run from slot 2 for
  // Init to slot 39 for GameHook38.
  ExpectSlotOrder("kyCommon", slots, 2);
  // GetLastTicTime may sit in any slot above 39. Only its place behind the agreed operations
  // matters, so more operations can be put between GameHook38 and it without failing this line.
  EXPECT_GT(SlotOf(&kyCommon::GetLastTicTime), slots.back().slot);
}

// WriteFlaggedVariables has two overloads, one writing to a kyFile and one to a kyStr. A bare
// member name does not say which is meant, so the two pointer types pick one each. The trailing
// const is part of the type and has to match the declaration.
TEST(GameInterfaceSlots, CVarSystemKeepsItsOrderWithTheTextWriterAfterIt) {
  using writeToFile_t = void (kyCVarSystem::*)(int, const char*, kyFile*) const;
  using writeToText_t = void (kyCVarSystem::*)(int, const char*, kyStr&) const;
  // The file overload of WriteFlaggedVariables is the 22nd entry and so belongs in slot 23, with
  // MoveCVarsToDict in 24 and SetCVarsFromDict in 25. The text overload is left out of the list
  // because it has to come after all of these.
  std::vector<slot_t> slots = {
      SLOT(kyCVarSystem, Init),
      SLOT(kyCVarSystem, Shutdown),
      SLOT(kyCVarSystem, IsInitialized),
      SLOT(kyCVarSystem, Register),
      SLOT(kyCVarSystem, Find),
      SLOT(kyCVarSystem, SetCVarString),
      SLOT(kyCVarSystem, SetCVarBool),
      SLOT(kyCVarSystem, SetCVarInteger),
      SLOT(kyCVarSystem, SetCVarFloat),
      SLOT(kyCVarSystem, GetCVarString),
      SLOT(kyCVarSystem, GetCVarBool),
      SLOT(kyCVarSystem, GetCVarInteger),
      SLOT(kyCVarSystem, GetCVarFloat),
      SLOT(kyCVarSystem, Command),
      SLOT(kyCVarSystem, CommandCompletion),
      SLOT(kyCVarSystem, ArgCompletion),
      SLOT(kyCVarSystem, SetModifiedFlags),
      SLOT(kyCVarSystem, GetModifiedFlags),
      SLOT(kyCVarSystem, ClearModifiedFlags),
      SLOT(kyCVarSystem, ResetFlaggedVariables),
      SLOT(kyCVarSystem, RemoveFlaggedAutoCompletion),
      SLOT_OF(kyCVarSystem, WriteFlaggedVariables, writeToFile_t),
      SLOT(kyCVarSystem, MoveCVarsToDict),
      SLOT(kyCVarSystem, SetCVarsFromDict),
  };
  // With two destructor slots in front, the 24 entries cover slots 2 to 25.
  ExpectSlotOrder("kyCVarSystem", slots, 2);
  // Declaring the kyStr overload right beside its file twin would look natural, but it would then
  // take slot 24 and push both dictionary operations back by one. It has to stay above slot 25.
  // The cast selects this overload, as SlotOf takes a pointer to one definite function.
  EXPECT_GT(SlotOf(static_cast<writeToText_t>(&kyCVarSystem::WriteFlaggedVariables)), slots.back().slot);
}

// CopyFile is overloaded too: the version taking two paths holds an agreed slot, while the one
// taking an open kyFile has to follow the whole list. The two pointer types tell them apart.
TEST(GameInterfaceSlots, FileSystemKeepsItsOrderToTheImageHooks) {
  using copyPaths_t = int (kyFileSystem::*)(const char*, const char*);
  using copyFile_t = int (kyFileSystem::*)(kyFile*, const char*);
  // The hooks in the middle count as much as the named operations: they hold their slots, and
  // without them IsAddonPakReferenced and the entries after it would move forward. The path
  // version of CopyFile is the 57th entry, which puts it in slot 58.
  std::vector<slot_t> slots = {
      SLOT(kyFileSystem, Init),
      SLOT(kyFileSystem, Restart),
      SLOT(kyFileSystem, Shutdown),
      SLOT(kyFileSystem, IsInitialized),
      SLOT(kyFileSystem, SetStartupFlags),
      SLOT(kyFileSystem, GetStartupFlags),
      SLOT(kyFileSystem, CopyFilesEnabled),
      SLOT(kyFileSystem, ListMods),
      SLOT(kyFileSystem, ListPakMetaData),
      SLOT(kyFileSystem, FreePakMetaData),
      SLOT(kyFileSystem, FreeModList),
      SLOT(kyFileSystem, ListToolModules),
      SLOT(kyFileSystem, ListFiles),
      SLOT(kyFileSystem, ListFilesTree),
      SLOT(kyFileSystem, FreeFileList),
      SLOT(kyFileSystem, OSPathToRelativePath),
      SLOT(kyFileSystem, RelativePathToOSPath),
      SLOT(kyFileSystem, BuildOSPath),
      SLOT(kyFileSystem, GetBasePath),
      SLOT(kyFileSystem, GetSavePath),
      SLOT(kyFileSystem, GetUserPath),
      SLOT(kyFileSystem, GetGameDir),
      SLOT(kyFileSystem, CreateOSPath),
      SLOT(kyFileSystem, FileIsInPAK),
      SLOT(kyFileSystem, UpdatePureServerChecksums),
      SLOT(kyFileSystem, UpdateGamePakChecksums),
      SLOT(kyFileSystem, SetPureServerChecksums),
      SLOT(kyFileSystem, GetPureServerChecksums),
      SLOT(kyFileSystem, SetRestartChecksums),
      SLOT(kyFileSystem, ClearPureChecksums),
      SLOT(kyFileSystem, GetOSMask),
      SLOT(kyFileSystem, FileExists),
      SLOT(kyFileSystem, OSFileExists),
      SLOT(kyFileSystem, GetTimestamp),
      SLOT(kyFileSystem, ReadFile),
      SLOT(kyFileSystem, FreeFile),
      SLOT(kyFileSystem, WriteFile),
      SLOT(kyFileSystem, RemoveFile),
      SLOT(kyFileSystem, OpenFileReadDefault),
      SLOT(kyFileSystem, OpenFileWrite),
      SLOT(kyFileSystem, OpenFileAppend),
      SLOT(kyFileSystem, OpenFileByMode),
      SLOT(kyFileSystem, OpenExplicitFileRead),
      SLOT(kyFileSystem, OpenExplicitFileWrite),
      SLOT(kyFileSystem, RemoveOSPath),
      SLOT(kyFileSystem, RemoveDir),
      SLOT(kyFileSystem, CloseFile),
      SLOT(kyFileSystem, BackgroundDownload),
      SLOT(kyFileSystem, CancelBackgroundDownload),
      SLOT(kyFileSystem, ResetReadCount),
      SLOT(kyFileSystem, GetReadCount),
      SLOT(kyFileSystem, AddToReadCount),
      SLOT(kyFileSystem, FindDLL),
      SLOT(kyFileSystem, ClearDirCache),
      SLOT(kyFileSystem, OpenMemoryFile),
      SLOT(kyFileSystem, OpenBufferedFile),
      SLOT_OF(kyFileSystem, CopyFile, copyPaths_t),
      SLOT(kyFileSystem, ValidateDownloadPak),
      SLOT(kyFileSystem, FindDownloadablePak),
      SLOT(kyFileSystem, MakeTemporaryFile),
      SLOT(kyFileSystem, AddPackFile),
      SLOT(kyFileSystem, CheckMapFile),
      SLOT(kyFileSystem, FilenameCompare),
      SLOT(kyFileSystem, GetFileChecksum),
      SLOT(kyFileSystem, GetOSFileChecksum),
      SLOT(kyFileSystem, PlatformHook67),
      SLOT(kyFileSystem, PlatformHook68),
      SLOT(kyFileSystem, PlatformHook69),
      SLOT(kyFileSystem, PlatformHook70),
      SLOT(kyFileSystem, IsAddonPakReferenced),
      SLOT(kyFileSystem, ReferenceAddonPak),
      SLOT(kyFileSystem, ReadTGA),
      SLOT(kyFileSystem, WriteTGA),
      SLOT(kyFileSystem, FreeImageData),
  };
  // The 74 entries cover slots 2 to 75, from Init to FreeImageData.
  ExpectSlotOrder("kyFileSystem", slots, 2);
  // The hooks carry their slot numbers in their names.
  EXPECT_EQ(SlotOf(&kyFileSystem::PlatformHook67), 67);
  // The kyFile version of CopyFile must lie above slot 75, the slot of FreeImageData. Grouping it
  // with the path version would shift ValidateDownloadPak and everything after it.
  EXPECT_GT(SlotOf(static_cast<copyFile_t>(&kyFileSystem::CopyFile)), slots.back().slot);
}

// The agreed part ends with two hooks in a row, EmptyHookB and EmptyHookC. They belong to the
// order like any other operation, so neither can be dropped for seeming to have no use.
TEST(GameInterfaceSlots, RenderSystemKeepsItsOrderToTheLastEmptyHook) {
  // EmptyHookA is the 19th entry and takes slot 20, which keeps BeginFrame at 21 and EndFrame at
  // 22. The four ContextHook entries hold the places between ImageFromFile and StopRenderThread in
  // the same way.
  std::vector<slot_t> slots = {
      SLOT(kyRenderSystem, Init),
      SLOT(kyRenderSystem, Shutdown),
      SLOT(kyRenderSystem, ShutdownOpenGL),
      SLOT(kyRenderSystem, IsOpenGLRunning),
      SLOT(kyRenderSystem, GetScreenWidth),
      SLOT(kyRenderSystem, GetScreenHeight),
      SLOT(kyRenderSystem, AllocRenderWorld),
      SLOT(kyRenderSystem, FreeRenderWorld),
      SLOT(kyRenderSystem, BeginLevelLoad),
      SLOT(kyRenderSystem, EndLevelLoad),
      SLOT(kyRenderSystem, ResetVonoTextures),
      SLOT(kyRenderSystem, DrawChar),
      SLOT(kyRenderSystem, DrawStringExt),
      SLOT(kyRenderSystem, DrawSmallChar),
      SLOT(kyRenderSystem, DrawSmallStringExt),
      SLOT(kyRenderSystem, DrawBigChar),
      SLOT(kyRenderSystem, DrawBigStringExt),
      SLOT(kyRenderSystem, WriteGuiModelToDemo),
      SLOT(kyRenderSystem, EmptyHookA),
      SLOT(kyRenderSystem, BeginFrame),
      SLOT(kyRenderSystem, EndFrame),
      SLOT(kyRenderSystem, SetDefaultFrameBuffer),
      SLOT(kyRenderSystem, GetDefaultFrameBuffer),
      SLOT(kyRenderSystem, TakeScreenshot),
      SLOT(kyRenderSystem, CropRenderSize),
      SLOT(kyRenderSystem, CaptureRenderToImage),
      SLOT(kyRenderSystem, SetFrameBuffer),
      SLOT(kyRenderSystem, UnCrop),
      SLOT(kyRenderSystem, GetDriverInfo),
      SLOT(kyRenderSystem, UploadImage),
      SLOT(kyRenderSystem, BindTexture),
      SLOT(kyRenderSystem, GL_State),
      SLOT(kyRenderSystem, GL_TexEnv),
      SLOT(kyRenderSystem, GL_SelectTexture),
      SLOT(kyRenderSystem, GL_SetDefaultState),
      SLOT(kyRenderSystem, SetGL2D),
      SLOT(kyRenderSystem, GL_Cull),
      SLOT(kyRenderSystem, GetGLLogFile),
      SLOT(kyRenderSystem, SetGLLogFile),
      SLOT(kyRenderSystem, LoadImage),
      SLOT(kyRenderSystem, ClearGLErrors),
      SLOT(kyRenderSystem, CheckGLErrors),
      SLOT(kyRenderSystem, InstantiateEntityModel),
      SLOT(kyRenderSystem, GetConfig),
      SLOT(kyRenderSystem, FlushPendingUpdates),
      SLOT(kyRenderSystem, AcquireGLContext),
      SLOT(kyRenderSystem, ReleaseGLContext),
      SLOT(kyRenderSystem, ImageFromFile),
      SLOT(kyRenderSystem, ContextHookA),
      SLOT(kyRenderSystem, ContextHookB),
      SLOT(kyRenderSystem, ContextHookC),
      SLOT(kyRenderSystem, ContextHookD),
      SLOT(kyRenderSystem, StopRenderThread),
      SLOT(kyRenderSystem, UpdateRenderThreadState),
      SLOT(kyRenderSystem, GetFrameDataIndex),
      SLOT(kyRenderSystem, GetPendingUpdateGeneration),
      SLOT(kyRenderSystem, IsRenderThreadActive),
      SLOT(kyRenderSystem, FreeOcclusionQueries),
      SLOT(kyRenderSystem, RegisterPtr),
      SLOT(kyRenderSystem, UnregisterPtr),
      SLOT(kyRenderSystem, GetRegisteredPtr),
      SLOT(kyRenderSystem, EmptyHookB),
      SLOT(kyRenderSystem, EmptyHookC),
  };
  // The 63 entries cover slots 2 to 64, so EmptyHookB is expected at 63 and EmptyHookC at 64.
  ExpectSlotOrder("kyRenderSystem", slots, 2);
  // GetThreadedMode stands for what follows the agreed part: it has to come after EmptyHookC,
  // above slot 64, but its exact slot is left open.
  EXPECT_GT(SlotOf(&kyRenderSystem::GetThreadedMode), slots.back().slot);
}

// This interface has the most overloads. Each overload has a slot of its own, so their order among
// themselves is part of the agreement, and swapping two declarations of the same name breaks
// callers just as swapping two different operations would.
TEST(GameInterfaceSlots, RenderWorldKeepsItsOperationsInOrder) {
  using W = kyRenderWorld;
  // The two GetRenderEntity versions differ only in const, with the const one first, in slots 7
  // and 8. UpdateOcclusionTestDef takes the parameter struct in slot 20 and two ints in 21.
  // AreasAreConnected fills 48 to 50: by portalConnection_t, by portalFlagNum_t, then with the two
  // areas alone.
  std::vector<slot_t> slots = {
      SLOT(W, InitFromMap),
      SLOT(W, AddAreaToAllGridCells),
      SLOT(W, AddEntityDef),
      SLOT(W, UpdateEntityDef),
      SLOT(W, FreeEntityDef),
      SLOT_OF(W, GetRenderEntity, const renderEntity_t* (W::*)(int) const),
      SLOT_OF(W, GetRenderEntity, const renderEntity_t* (W::*)(int)),
      SLOT(W, AddLightDef),
      SLOT(W, UpdateLightDef),
      SLOT(W, FreeLightDef),
      SLOT(W, GetRenderLight),
      SLOT(W, AddEffectDef),
      SLOT(W, UpdateEffectDef),
      SLOT(W, StopEffectDef),
      SLOT(W, RestartEffectDef),
      SLOT(W, FreeEffectDef),
      SLOT(W, FreeFlaggedEffectDefs),
      SLOT(W, AddOcclusionTestDef),
      SLOT_OF(W, UpdateOcclusionTestDef, void (W::*)(int, const renderOcclusionTestParms_t*)),
      SLOT_OF(W, UpdateOcclusionTestDef, void (W::*)(int, int)),
      SLOT(W, OcclusionTestVisible),
      SLOT(W, FreeOcclusionTestDef),
      SLOT(W, GetOcclusionTestSamples),
      SLOT(W, QueryOcclusion),
      SLOT(W, UpdateOcclusionTests),
      SLOT(W, GenerateAllInteractions),
      SLOT(W, EntityDynamicModel),
      SLOT(W, CreateDecalModel),
      SLOT(W, AddToProjectedDecal),
      SLOT(W, ResetDecalModel),
      SLOT(W, CheckDecalModel),
      SLOT(W, ProjectDecalOntoWorld),
      SLOT(W, ProjectDecal),
      SLOT(W, ProjectOverlay),
      SLOT(W, RemoveDecals),
      SLOT(W, AddCheapDecal),
      SLOT(W, RemoveAllDecals),
      SLOT(W, AddAmbientCubeMapVolume),
      SLOT(W, SetRenderView),
      SLOT(W, QueueRenderScene),
      SLOT(W, RenderScene),
      SLOT(W, NumPortals),
      SLOT(W, FindPortal),
      SLOT(W, SetPortalState),
      SLOT(W, GetPortalState),
      SLOT(W, UpdatePortalOcclusionTests),
      SLOT_OF(W, AreasAreConnected, bool (W::*)(int, int, portalConnection_t)),
      SLOT_OF(W, AreasAreConnected, bool (W::*)(int, int, portalFlagNum_t)),
      SLOT_OF(W, AreasAreConnected, bool (W::*)(int, int)),
      SLOT(W, NumAreas),
      SLOT(W, PointInArea),
      SLOT(W, BoundsInAreas),
      SLOT(W, NumPortalsInArea),
      SLOT(W, GetPortal),
      SLOT(W, SetAreaPortalFlags),
      SLOT(W, GetAreaPortalFlags),
      SLOT(W, SetAreaAmbientCubeMap),
      SLOT(W, GetAreaAmbientCubeMap),
      SLOT(W, SetSunAmbientCubeMap),
      SLOT(W, ModelTrace),
      SLOT(W, Trace),
      SLOT(W, FastWorldTrace),
      SLOT(W, StartWritingDemo),
      SLOT(W, StopWritingDemo),
      SLOT(W, ProcessDemoCommand),
      SLOT(W, RegenerateWorld),
      SLOT(W, DebugClearLines),
      SLOT(W, DebugLine),
      SLOT(W, DebugArrow),
      SLOT(W, DebugWinding),
      SLOT(W, DebugCircle),
      SLOT(W, DebugSphere),
      SLOT(W, DebugBounds),
      SLOT(W, DebugBox),
      SLOT(W, DebugFrustum),
      SLOT(W, DebugCone),
      SLOT(W, DebugAxis),
      SLOT(W, DebugClearPolygons),
      SLOT(W, DebugPolygon),
      SLOT(W, DrawText),
      SLOT(W, SetAtmosphere),
      SLOT(W, GetAtmosphere),
      SLOT(W, GetViewMatrices),
      SLOT(W, SetPointGrid),
      SLOT(W, FindAtmosLightProjection),
      SLOT(W, GetSunAmbientCubeMap),
      SLOT(W, DebugScreenRect),
  };
  // The 87 entries cover slots 2 to 88, ending with DebugScreenRect. Nothing behind that slot is
  // checked here.
  ExpectSlotOrder("kyRenderWorld", slots, 2);
}

// Unlike the other interfaces in these tests, this one has no virtual destructor, so its
// operations begin at the very start of the table.
TEST(GameInterfaceSlots, ImageManagerStartsWithItsThirteenOperations) {
  // ImageFromFile belongs in slot 0 and AllocImage, the 13th entry, in slot 12.
  std::vector<slot_t> slots = {
      SLOT(kyImageManager, ImageFromFile),
      SLOT(kyImageManager, ImageFromFunction),
      SLOT(kyImageManager, ImageFromParameters),
      SLOT(kyImageManager, FindVonoTexture),
      SLOT(kyImageManager, UnbindCurrentUnit),
      SLOT(kyImageManager, LoadImage),
      SLOT(kyImageManager, FreeBuffer),
      SLOT(kyImageManager, WriteTGA),
      SLOT(kyImageManager, WriteTGABuffer),
      SLOT(kyImageManager, WriteBMPFile),
      SLOT(kyImageManager, WriteBMP),
      SLOT(kyImageManager, WritePalettizedTGA),
      SLOT(kyImageManager, AllocImage),
  };
  // A wrong length ends the test here, before the order and the destructor checks run.
  ASSERT_EQ(slots.size(), 13u);
  // The first slot is 0 because no destructor entries come before ImageFromFile.
  ExpectSlotOrder("kyImageManager", slots, 0);
  // Making the destructor virtual, a common habit for a class with virtual functions, would add
  // two table entries. Declared ahead of the operations, it would move ImageFromFile from slot 0
  // to slot 2 and the other twelve along with it.
  EXPECT_FALSE(std::has_virtual_destructor<kyImageManager>::value);
  // The trait asks whether outside code could destroy the object, so a protected destructor gives
  // false. That matters without a virtual destructor: deleting a derived manager through a
  // kyImageManager pointer would be undefined behaviour, and this way such a delete does not
  // compile.
  EXPECT_FALSE(std::is_destructible<kyImageManager>::value) << "deleted only as the manager itself";
}

// Only the leading part of the session interface is fixed. Operations declared after
// GetCurrentMapName do not affect this test, while one placed before it does.
TEST(GameInterfaceSlots, SessionKeepsItsSixteenOperationsFirst) {
  // ShowLocalizedMessage, the 12th entry, shows the counting: two destructor slots and eleven
  // operations come before it, so it belongs in slot 13.
  std::vector<slot_t> slots = {
      SLOT(kySession, Init),
      SLOT(kySession, Shutdown),
      SLOT(kySession, Stop),
      SLOT(kySession, UpdateScreen),
      SLOT(kySession, LoadingUpdate),
      SLOT(kySession, Frame),
      SLOT(kySession, IsMultiplayer),
      SLOT(kySession, ProcessEvent),
      SLOT(kySession, ShowMainMenu),
      SLOT(kySession, NotifyWorldChange),
      SLOT(kySession, NotifyFrame),
      SLOT(kySession, ShowLocalizedMessage),
      SLOT(kySession, SetPlayingSoundWorld),
      SLOT(kySession, AddToCounter),
      SLOT(kySession, IsGameInputActive),
      SLOT(kySession, GetCurrentMapName),
  };
  // The 16 entries cover slots 2 to 17, from Init to GetCurrentMapName.
  ExpectSlotOrder("kySession", slots, 2);
}

}  // namespace
