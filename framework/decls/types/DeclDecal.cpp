// Decal types: parsing and precaching.
#include "framework/decls/types/DeclDecal.h"

#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"

// Reads a decal type from its text: a material, a life time, two colours, a size range and a list
// of image rectangles. Parse converts grid cells to fractions of the whole image, so gridSize has
// to come before the images that use it. On a bad token, colour or grid it calls MakeDefault and
// returns false.
size_t zuDeclDecal::Size() const { return sizeof(zuDeclDecal); }

// One cell covering a 1 by 1 grid gives the rectangle 0, 0, 1, 1, the whole image.
const char* zuDeclDecal::DefaultDefinition() const { return "{\tmaterial _default\tgridSize\t1,1\timage\t\t0,0,1,1}"; }

bool zuDeclDecal::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  src.SkipUntilString("{", nullptr);
  // Images are appended below, so those of an earlier read must go first.
  images.Clear();
  int columns = 0;
  int rows = 0;

  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    if (token.CompareNoCase("material") == 0) {
      if (src.ReadToken(&token)) {
        material = declManager->FindType(declManager->GetDeclTypeHandles().material, token.c_str(), true);
      }
    } else if (token.CompareNoCase("lifeTime") == 0) {
      lifeTime = src.ParseFloat();
    } else if (token.CompareNoCase("startColor") == 0 || token.CompareNoCase("endColor") == 0) {
      kyVec4& color = token.CompareNoCase("startColor") == 0 ? startColor : endColor;
      float rgb[3];
      if (!src.Parse1DMatrix(3, rgb)) {
        MakeDefault();
        return false;
      }
      // Only three components are read; the fourth keeps its value.
      color.x = rgb[0];
      color.y = rgb[1];
      color.z = rgb[2];
    } else if (token.CompareNoCase("size") == 0) {
      float first = src.ParseFloat();
      src.ExpectTokenString(",");
      float second = src.ParseFloat();
      minSize = first;
      // Stored as minimum and span: "4,10" gives 4 and 6.
      sizeRange = second - first;
    } else if (token.CompareNoCase("gridSize") == 0) {
      columns = src.ParseInt();
      src.ExpectTokenString(",");
      rows = src.ParseInt();
    } else if (token.CompareNoCase("image") == 0) {
      int cell[4];
      for (int i = 0; i < 4; i++) {
        if (i > 0) {
          src.ExpectTokenString(",");
        }
        cell[i] = src.ParseInt();
      }
      // A grid without columns has no cells either.
      if (rows == 0 || columns == 0) {
        src.Warning("Decal Type: Found image before gridsize was specified");
        MakeDefault();
        return false;
      }
      rect_t r;
      // A cell is column, row, width and height. With gridSize 4,2 the image 1,0,2,1 gives left
      // 0.25, top 0, right 0.75 and bottom 0.5.
      r.left = static_cast<float>(cell[0]) / static_cast<float>(columns);
      r.top = static_cast<float>(cell[1]) / static_cast<float>(rows);
      r.right = r.left + static_cast<float>(cell[2]) / static_cast<float>(columns);
      r.bottom = r.top + static_cast<float>(cell[3]) / static_cast<float>(rows);
      images.Append(r);
    } else {
      src.Warning("Decal Type: bad token %s", token.c_str());
      MakeDefault();
      return false;
    }
  }
  return false;
}

void zuDeclDecal::CacheFromDict(const kyDict& dict) {
  DeclType_CacheByPrefix(dict, "dec_", declManager->GetDeclTypeHandles().decal, nullptr);
}
