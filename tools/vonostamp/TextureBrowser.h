// CTextureBrowser: the stamp browser's GL window of stamp-material thumbnails (diffuse, local or
// cover pictures) of one stamp material file, filtered by a text, laid out in rows, scrolled and
// zoomed with the mouse; a click makes a material the stamp editor's current one. Pictures are
// paged in and uploaded on first sight and their textures dropped as soon as a paint no longer
// draws them.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "corelib/text/Str.h"
#include "tools/edkit/Wnd.h"
#include "tools/vonostamp/StampMaterialSelection.h"

namespace zuSurfaceTree {
class zuDeclStampMaterial;
class zuImageSource;
}  // namespace zuSurfaceTree

class CTextureBrowser : public CWnd {
public:
  enum : int { VIEW_DIFFUSE = 0, VIEW_LOCAL = 1, VIEW_COVER = 2 };
  static constexpr float MIN_ZOOM = 10.0f;
  static constexpr float MAX_ZOOM = 500.0f;

  CTextureBrowser(CWnd* parent, UINT id, const RECT& rect, zuStampMaterialSelection* selection);
  ~CTextureBrowser() override;

  void SetFilter(const char* text);
  void SetFile(const char* path);
  void SetViewMode(int mode);
  int GetViewMode() const { return viewMode; }
  float GetZoom() const { return zoom; }
  int GetScrollOffset() const { return scrollOffset; }
  int GetScrollMaximum() const { return scrollMaximum; }
  const kyStr& GetFile() const { return file; }
  const kyStr& GetFilter() const { return filter; }
  int NumTextures() const { return static_cast<int>(textures.size()); }
  std::vector<unsigned int> TextureNumbers() const;

  // Binds the source's texture, uploading its whole picture first when it has none.
  void PageAndUploadImage(zuSurfaceTree::zuImageSource* source);
  // Releases the source's paged pixels when it holds them, and its texture in any case.
  void PurgeImage(zuSurfaceTree::zuImageSource* source);
  zuSurfaceTree::zuDeclStampMaterial* HitTest(int x, int y);
  void ScrollToName(const char* name);

protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnRButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

private:
  // The layout walk shared by drawing, hit testing and scrolling.
  void ResetLayout();
  zuSurfaceTree::zuDeclStampMaterial* NextItem();
  void Draw();
  void DeleteTexture(zuSurfaceTree::zuImageSource* source);
  zuSurfaceTree::zuImageSource* SourceOf(zuSurfaceTree::zuDeclStampMaterial* material, int mode) const;

  int viewMode = VIEW_DIFFUSE;
  CDC* dc = nullptr;
  CPoint dragPoint;
  int scrollOffset = 0;
  int itemX = 0, itemY = 0, itemW = 0, itemH = 0;
  int cursorX = 8, cursorY = -8;
  RECT client{0, 0, 0, 0};
  int rowHeight = 0;
  int nextDecl = 0;
  int scrollMaximum = 0;
  float zoom = 50.0f;
  unsigned int font = 0;
  kyStr filter;
  kyStr file;
  std::vector<zuSurfaceTree::zuImageSource*> drawn;  // sorted by address
  std::vector<zuSurfaceTree::zuImageSource*> purge;
  // A texture remembers what its source was when it was made: a source freed and another made at
  // the same address is not taken for the old one.
  struct texture_t {
    unsigned int number;
    int width, height, channels;
    std::string signature;
  };
  std::unordered_map<zuSurfaceTree::zuImageSource*, texture_t> textures;
  // The sources the current paint reached through the file's declarations; only those are alive
  // for certain, the others are let go without being touched.
  std::vector<zuSurfaceTree::zuImageSource*> reached;
  // Pictures of materials the walk passed over (another file's, or filtered out); released after
  // the paint unless a shown material shares them.
  std::vector<zuSurfaceTree::zuImageSource*> hidden;
  bool dirty = true;
  zuStampMaterialSelection* selection;
};
