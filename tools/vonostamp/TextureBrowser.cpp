// The texture browser: layout walk, paint, paging and uploads, hit tests, scrolling and zoom.
#include "tools/vonostamp/TextureBrowser.h"

#include <GL/gl.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/GLUtility.h"
#include "tools/edkit/Module.h"
#include "tools/surfacetree/ImageSource.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

using zuSurfaceTree::zuDeclStampMaterial;
using zuSurfaceTree::zuImageSource;

namespace {

// Lays out the stamp materials of one file as rows of square thumbnails and paints them with
// OpenGL. Painting, hit testing and scrolling to a name replay one walk: ResetLayout, then
// NextItem until it returns null, with each result left in itemX, itemY, itemW and itemH. The walk
// wraps rows at the client rectangle, which has to be current first. World y falls below zero down
// the page, and scrollOffset is the world y at the window's top edge, the negative of the scroll
// bar's position. A paint lists the sources it binds and afterwards drops textures of the others.
bool ContainsNoCase(const char* text, const char* part) {
  const size_t n = std::strlen(part);
  for (const char* p = text; *p; p++) {
    if (strncasecmp(p, part, n) == 0) return true;
  }
  return n == 0;
}

void Outline(float x0, float y0, float x1, float y1) {
  const float xy[] = {x0, y0, x0, y1, x1, y1, x1, y0};
  zuUtility::GL::Winding(xy, 4);
}

}  // namespace

CTextureBrowser::CTextureBrowser(CWnd* parentWnd, UINT controlId, const RECT& r, zuStampMaterialSelection* sel)
    : selection(sel) {
  className = "TextureBrowser";
  CreateEx(0, "TextureBrowser", "", WS_CHILD | WS_VISIBLE, r, parentWnd, controlId);
}

CTextureBrowser::~CTextureBrowser() {
  for (auto& t : textures) qgl.gl.glDeleteTextures(1, &t.second.number);
  textures.clear();
  if (m_hWnd) DestroyWindow();
}

int CTextureBrowser::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  dc = GetDC();
  if (zuToolLib::import.hostServices) zuToolLib::import.hostServices->PrepareWindowGL(dc->m_hDC);
  font = zuUtility::GL::SetupFont(zuUtility::GL::CreateFontA(dc, "system font,14,bold"));
  ShowScrollBar(SB_VERT);
  dirty = true;
  return 0;
}

void CTextureBrowser::SetFilter(const char* text) {
  filter = text ? text : "";
  scrollOffset = 0;
  dirty = true;
  SetScrollPos(SB_VERT, 0);
  RedrawWindow();
}

void CTextureBrowser::SetFile(const char* path) {
  file = path ? path : "";
  scrollOffset = 0;
  dirty = true;
  SetScrollPos(SB_VERT, 0);
  RedrawWindow();
}

void CTextureBrowser::SetViewMode(int mode) {
  // An unknown mode such as 3 falls back to the diffuse view. The scroll position can stay,
  // because the layout takes its sizes from the diffuse width in every mode.
  viewMode = mode >= VIEW_DIFFUSE && mode <= VIEW_COVER ? mode : VIEW_DIFFUSE;
  RedrawWindow();
}

zuImageSource* CTextureBrowser::SourceOf(zuDeclStampMaterial* material, int mode) const {
  zuSurfaceTree::zuImage* image = mode == VIEW_LOCAL ? material->GetLocal()
                                  : mode == VIEW_COVER ? material->GetCover()
                                                       : material->GetDiffuse();
  return image ? image->GetSource() : nullptr;
}

void CTextureBrowser::ResetLayout() {
  hidden.clear();
  cursorX = 8;
  cursorY = -8;
  rowHeight = 0;
  nextDecl = 0;
}

zuDeclStampMaterial* CTextureBrowser::NextItem() {
  kyDeclManager* decls = zuToolLib::import.declManager;
  if (file.IsEmpty() || !decls) return nullptr;
  const int type = zuSurfaceTree::zuSurfaceTreeManager::GetInstance().GetStampMaterialType();
  while (nextDecl < decls->GetNumDecls(type)) {
    kyDecl* decl = decls->DeclByIndex(type, nextDecl, false);
    const bool shown = decl && strcasecmp(decl->GetFileName(), file.c_str()) == 0 &&
                       (filter.IsEmpty() || ContainsNoCase(decl->GetName(), filter.c_str()));
    if (!shown) {
      // Materials not shown drop their pictures (an unparsed one has none to drop).
      if (decl && decl->GetState() == DS_PARSED) {
        auto* material = static_cast<zuDeclStampMaterial*>(decl);
        for (int mode : {VIEW_DIFFUSE, VIEW_COVER, VIEW_LOCAL}) {
          if (zuImageSource* s = SourceOf(material, mode)) hidden.push_back(s);
        }
      }
      nextDecl++;
      continue;
    }
    auto* material = static_cast<zuDeclStampMaterial*>(decls->DeclByIndex(type, nextDecl, true));
    nextDecl++;
    // Thumbnails are square, with the side taken from the diffuse width: 512 texels at zoom 50
    // give 256 pixels. A negative width counts as 0.
    const int width = std::max(material->GetDiffuseImageWidth(), 0);
    itemW = itemH = static_cast<int>(width * zoom / 100.0f);
    // A row breaks when the item would pass the right margin, unless the row has no height yet, so
    // an item wider than the window still gets a place. With a client width of 600 and 256 pixel
    // items, the third would end at 536 + 256 = 792, past 592, and moves to x 8 and y -8 - 270 =
    // -278.
    if (cursorX + itemW > client.right - 8 && rowHeight != 0) {
      cursorY -= rowHeight + 14;
      cursorX = 8;
      rowHeight = 0;
    }
    itemX = cursorX;
    itemY = cursorY;
    rowHeight = std::max(rowHeight, itemH);
    cursorX += std::max(itemW, 128) + 8;
    return material;
  }
  return nullptr;
}

void CTextureBrowser::OnPaint() {
  CPaintDC paint(this);
  zuToolHostServices* host = zuToolLib::import.hostServices;
  if (!host || !qgl.gl.glClear) {
    Default();
    return;
  }
  // The window's context is current just for the drawing; the host's is put back afterwards, or
  // its next GL calls would go to this window.
  host->MakeCurrentGL(paint.m_hDC);
  Draw();
  host->FinishGL();
  host->MakeCurrentGL(host->GetHostDC());
  invalid = false;
}

void CTextureBrowser::Draw() {
  const auto& gl = qgl.gl;
  GetClientRect(&client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  gl.glDisable(GL_CULL_FACE);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_BLEND);
  gl.glViewport(0, 0, width, height);
  gl.glScissor(0, 0, width, height);
  gl.glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadIdentity();
  // World units are pixels: at scrollOffset -300 with a height of 400 the window shows y -300 at
  // the top down to -700.
  gl.glOrtho(0, width, client.top - client.bottom + scrollOffset, scrollOffset, -100, 100);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glDisable(GL_TEXTURE_2D);

  drawn.clear();
  reached.clear();
  ResetLayout();
  const zuDeclStampMaterial* current = selection ? selection->GetStampMaterial() : nullptr;
  int lastY = 0;
  while (zuDeclStampMaterial* material = NextItem()) {
    lastY = itemY;
    zuImageSource* source = SourceOf(material, viewMode);
    if (!source) continue;
    // Recorded before the visibility test, so a source scrolled out of view still counts as alive
    // and gets its pixels freed along with its texture below.
    reached.push_back(source);
    const float x = static_cast<float>(itemX), y = static_cast<float>(itemY);
    const float w = static_cast<float>(itemW), h = static_cast<float>(itemH);
    // Skips items wholly above or below the window, which keeps them from being paged in. With the
    // top at -300, an item at y -8 of size 256 ends at -274 and is skipped.
    if (itemY - itemH - 10 >= scrollOffset || itemY <= client.top - client.bottom + scrollOffset) continue;
    gl.glColor3f(1.0f, 1.0f, 1.0f);
    gl.glLineWidth(1.0f);
    Outline(x - 1, y - 9, x + w + 1, y - h - 11);
    PageAndUploadImage(source);
    gl.glEnable(GL_TEXTURE_2D);
    gl.glBegin(GL_QUADS);
    gl.glTexCoord2f(0, 0);
    gl.glVertex2f(x, y - 10);
    gl.glTexCoord2f(1, 0);
    gl.glVertex2f(x + w, y - 10);
    gl.glTexCoord2f(1, 1);
    gl.glVertex2f(x + w, y - h - 10);
    gl.glTexCoord2f(0, 1);
    gl.glVertex2f(x, y - h - 10);
    gl.glEnd();
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDisable(GL_TEXTURE_2D);
    if (material == current) {
      gl.glColor3f(1.0f, 0.0f, 0.0f);
      gl.glLineWidth(3.0f);
      Outline(x - 4, y - 6, x + w + 4, y - h - 14);
      gl.glLineWidth(1.0f);
    }
    gl.glColor3f(1.0f, 1.0f, 1.0f);
    zuUtility::GL::PrintString(font, x, y - 8, material->GetName());
  }
  // Textures of sources this paint did not draw go. A source the paint did not reach at all may be
  // gone: its texture and entry are let go without touching it.
  for (zuImageSource* s : hidden) {
    if (!std::binary_search(drawn.begin(), drawn.end(), s)) PurgeImage(s);
  }
  // Gathered first and released in a second loop, because DeleteTexture erases from textures and
  // would invalidate the iterator of a loop over it.
  purge.clear();
  for (const auto& t : textures) {
    if (!std::binary_search(drawn.begin(), drawn.end(), t.first)) purge.push_back(t.first);
  }
  for (zuImageSource* s : purge) {
    if (std::find(reached.begin(), reached.end(), s) != reached.end() ||
        std::find(hidden.begin(), hidden.end(), s) != hidden.end()) {
      PurgeImage(s);
    } else {
      DeleteTexture(s);
    }
  }
  const int maximum = static_cast<int>(std::abs(lastY) + 100);
  if (dirty || maximum != scrollMaximum) {
    dirty = false;
    scrollMaximum = maximum;
    SetScrollRange(SB_VERT, 0, scrollMaximum, FALSE);
  }
  if (zuToolLib::import.renderState) zuToolLib::import.renderState->EndDrawing();
}

void CTextureBrowser::PageAndUploadImage(zuImageSource* source) {
  const auto& gl = qgl.gl;
  auto it = textures.find(source);
  if (it != textures.end() && (it->second.width != source->GetWidth() || it->second.height != source->GetHeight() ||
                               it->second.channels != source->GetNumChannels() ||
                               it->second.signature != source->signature.c_str())) {
    // Another source now lives at this address.
    DeleteTexture(source);
    it = textures.end();
  }
  if (it != textures.end()) {
    if (it->second.number == static_cast<unsigned int>(-1)) {
      kyLib::common->Warning("CTextureBrowser::PageAndUploadImage: invalid texture number");
    } else {
      gl.glBindTexture(GL_TEXTURE_2D, it->second.number);
    }
  } else {
    BeginWaitCursor();
    const std::string title = text;
    SetWindowText("Texture Browser ( Loading... )");
    // Pages in the whole picture. When that fails no entry is made, so the next paint that shows
    // the item tries again.
    const bool paged = source->PageInRect(0, 0, source->GetWidth(), source->GetHeight(), 0, 4);
    if (!paged || !source->GetData()) {
      SetWindowText(title.c_str());
      EndWaitCursor();
      return;
    }
    const int channels = source->GetPageChannels();
    const GLenum format = channels == 1 ? GL_LUMINANCE : channels == 3 ? GL_RGB : GL_RGBA;
    GLuint number = 0;
    gl.glGenTextures(1, &number);
    gl.glBindTexture(GL_TEXTURE_2D, number);
    // Rows are read without padding; with GL's default alignment of 4, a row of 30 RGB pixels, 90
    // bytes, would be taken as 92 and the picture would shear.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(source->GetPageWidth()),
                    static_cast<GLsizei>(source->GetPageHeight()), 0, format, GL_UNSIGNED_BYTE, source->GetData());
    // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps, so without this
    // the texture would be incomplete and not sampled.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textures[source] = texture_t{number, source->GetWidth(), source->GetHeight(), source->GetNumChannels(),
                                 source->signature.c_str()};
    SetWindowText(title.c_str());
    EndWaitCursor();
  }
  // Keeps the list sorted and free of duplicates, as the binary searches in Draw need; a source
  // shared by two materials comes here twice.
  auto at = std::lower_bound(drawn.begin(), drawn.end(), source);
  if (at == drawn.end() || *at != source) drawn.insert(at, source);
}

std::vector<unsigned int> CTextureBrowser::TextureNumbers() const {
  std::vector<unsigned int> numbers;
  for (const auto& t : textures) numbers.push_back(t.second.number);
  return numbers;
}

// Uses the pointer as a key and never follows it, so it also serves for sources that may be gone;
// PurgeImage needs a live one.
void CTextureBrowser::DeleteTexture(zuImageSource* source) {
  auto it = textures.find(source);
  if (it == textures.end()) return;
  if (it->second.number == static_cast<unsigned int>(-1)) {
    kyLib::common->Warning("CTextureBrowser::PurgeImage: invalid texture number");
  } else {
    qgl.gl.glDeleteTextures(1, &it->second.number);
  }
  textures.erase(it);
}

void CTextureBrowser::PurgeImage(zuImageSource* source) {
  if (!source) return;
  if (source->GetData()) source->FreeData();
  // Whether or not the cache took the pixels back first, the texture goes with them.
  DeleteTexture(source);
}

zuDeclStampMaterial* CTextureBrowser::HitTest(int x, int y) {
  GetClientRect(&client);
  ResetLayout();
  const int Y = scrollOffset - y;
  while (zuDeclStampMaterial* material = NextItem()) {
    // The name strip above the picture counts as part of the item. For an item at 8, -8 of size
    // 256 and no scroll, a click at 100, 50 gives Y -50 and 43 < 266, a hit; from y 273 on it
    // misses.
    if (itemX < x && x < itemX + itemW && itemY + 1 > Y && itemY - Y + 1 < itemH + 10) return material;
  }
  return nullptr;
}

// Moves the view just far enough to show the item and leaves the repaint to the caller; an
// unmatched name changes nothing.
void CTextureBrowser::ScrollToName(const char* name) {
  GetClientRect(&client);
  ResetLayout();
  while (zuDeclStampMaterial* material = NextItem()) {
    if (strcasecmp(material->GetName(), name ? name : "") != 0) continue;
    const int height = client.bottom - client.top;
    if (itemY > scrollOffset) {
      scrollOffset = itemY;
    } else if (itemY - itemH - 20 < scrollOffset - height) {
      // Brings the item's bottom, with a margin of 20, to the window's bottom: height 400 and an
      // item at y -278 of size 256 give -278 + 400 - 256 - 20 = -154.
      scrollOffset = itemY + height - itemH - 20;
    }
    SetScrollPos(SB_VERT, std::abs(scrollOffset), FALSE);
    return;
  }
}

void CTextureBrowser::OnVScroll(UINT code, UINT pos, CWnd*) {
  GetClientRect(&client);
  const int height = client.bottom - client.top;
  int p = GetScrollPos(SB_VERT);
  switch (code) {
    case SB_LINEUP: p = std::max(p - 15, 0); break;
    case SB_LINEDOWN: p = p + 15 < scrollMaximum ? p + 15 : p; break;
    case SB_PAGEUP: p = std::max(p - height, 0); break;
    case SB_PAGEDOWN: p = p + height < scrollMaximum ? p + height : p; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: p = static_cast<int>(pos); break;
    default: break;
  }
  SetScrollPos(SB_VERT, p, FALSE);
  scrollOffset = -GetScrollPos(SB_VERT);
  RedrawWindow();
}

void CTextureBrowser::OnLButtonDown(UINT, CPoint point) {
  dragPoint = point;
  SetFocus();
  if (zuDeclStampMaterial* hit = HitTest(point.x, point.y)) {
    if (selection) selection->SetStampMaterial(hit);
  }
  RedrawWindow();
}

void CTextureBrowser::OnRButtonDown(UINT, CPoint point) {
  dragPoint = point;
  SetFocus();
  SetCapture();
  // ShowCursor keeps a count, so this hide has to be paired with the show in OnRButtonUp; the
  // capture makes the release arrive here even outside the window.
  ShowCursor(FALSE);
}

void CTextureBrowser::OnRButtonUp(UINT, CPoint) {
  ReleaseCapture();
  ShowCursor(TRUE);
}

void CTextureBrowser::OnMouseMove(UINT, CPoint point) {
  // The pointer is set back to dragPoint after each step, and the move which that causes has the
  // same y, so it ends here instead of scrolling back.
  if (!zuSystemUtilities::KeyDownSync(VK_RBUTTON) || point.y == dragPoint.y) return;
  const int dy = point.y - dragPoint.y;
  if (zuSystemUtilities::KeyDownSync(VK_MENU)) {
    // One pixel is one percent of zoom, so a drag of 12 from 50 gives 62. The new sizes shift the
    // rows, hence the scroll back to the current material.
    zoom = std::max(MIN_ZOOM, std::min(MAX_ZOOM, std::floor(zoom + static_cast<float>(dy))));
    const zuDeclStampMaterial* current = selection ? selection->GetStampMaterial() : nullptr;
    if (current) ScrollToName(current->GetName());
  } else {
    scrollOffset = std::min(scrollOffset + (zuSystemUtilities::KeyDownSync(VK_SHIFT) ? dy * 4 : dy), 0);
    SetScrollPos(SB_VERT, std::abs(scrollOffset), FALSE);
  }
  RedrawWindow();
  POINT back = dragPoint;
  ClientToScreen(&back);
  SetCursorPos(back.x, back.y);
}

BOOL CTextureBrowser::OnMouseWheel(UINT, short delta, CPoint) {
  if (zuSystemUtilities::KeyDownSync(VK_CONTROL)) {
    zoom = std::max(MIN_ZOOM, std::min(MAX_ZOOM, zoom + (delta > 0 ? 15.0f : -15.0f)));
  } else {
    // Six line steps of 15 make 90 pixels for each message, whatever the size of delta. A step
    // that would reach the maximum is not taken: from 300 with a maximum of 378 the view stops at
    // 375.
    for (int i = 0; i < 6; i++) OnVScroll(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0, nullptr);
  }
  RedrawWindow();
  return TRUE;
}
