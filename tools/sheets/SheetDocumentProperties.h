// zuSheetDocumentProperties: a sheet document's compile settings (output file and size, which
// images, alpha) and the colours of its view's grid, as editable properties.
#pragma once

#include "tools/common/Color.h"
#include "tools/common/Editable.h"

class zuSheetDocumentProperties : public zuUtility::zuEditable {
  ZU_DECLARE_CLASS(zuSheetDocumentProperties)
public:
  zuSheetDocumentProperties();
  zuSheetDocumentProperties(const zuSheetDocumentProperties& other);
  zuSheetDocumentProperties& operator=(const zuSheetDocumentProperties&) = delete;

  zuUtility::zuClass* Clone() const override { return new zuSheetDocumentProperties(*this); }
  // Only the property table, written and read.
  bool Save(kyFile* file) override { return WritePropertyTable(file); }
  bool Load(kyLexer& lexer) override { return ReadPropertyTable(lexer); }

  zuProperties::zuPropertyValue<kyStr> outputURL;
  zuProperties::zuPropertyValue<kyVec2> outputSize{kyVec2(1024.0f, 1024.0f)};
  zuProperties::zuPropertyValue<bool> outputDiffuse{true};
  zuProperties::zuPropertyValue<bool> outputLocal{true};
  zuProperties::zuPropertyValue<bool> outputHeightmap{false};
  zuProperties::zuPropertyValue<bool> outputSpecular{true};
  zuProperties::zuPropertyValue<bool> outputAlpha{true};
  zuProperties::zuPropertyValue<zuColor3> gridBackground{zuColor3{0.5f, 0.5f, 0.5f}};
  zuProperties::zuPropertyValue<zuColor3> gridMajor{zuColor3{0.7f, 0.7f, 0.7f}};
  zuProperties::zuPropertyValue<zuColor3> gridMinor{zuColor3{0.58f, 0.58f, 0.58f}};
  zuProperties::zuPropertyValue<zuColor3> gridText{zuColor3{0.47f, 0.0f, 0.0f}};

private:
  void BindProperties();
};
