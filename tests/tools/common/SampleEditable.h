// A small editable for the library's tests: one property of each written value type, with
// descriptors of its own.
#pragma once

#include "tools/common/Editable.h"

// Values are members of each object, while the descriptors are static and shared by all objects; a
// descriptor's GetBinding leads from one to the other.
struct kySampleEditable : zuUtility::zuEditable {
  kySampleEditable() {
    // The order of these calls is the order of the written lines, and tests compare the text
    // exactly. The capital in "Count" is deliberate data for the lowering of names.
    AddProperty(CountInfo(), "Count", count);
    AddProperty(ScaleInfo(), "scale", scale);
    AddProperty(EnabledInfo(), "enabled", enabled);
    AddProperty(LabelInfo(), "label", label);
    AddProperty(SizeInfo(), "size", size);
    AddProperty(OriginInfo(), "origin", origin);
    AddProperty(ParmsInfo(), "parms", parms);
    AddProperty(TintInfo(), "tint", tint);
    AddProperty(HiddenInfo(), "hidden", hidden);
  }
// The static inside the function makes one descriptor on first use. The key must be a string
// literal, since it is joined to its neighbour: "count" gives "Sample/count".
#define ZU_SAMPLE_INFO(fn, key, type)                                                   \
  static zuUtility::zuPropertyInfo& fn() {                                              \
    static zuUtility::zuPropertyInfo info(key, "edit", type, "Sample/" key, "", nullptr); \
    return info;                                                                        \
  }
  ZU_SAMPLE_INFO(CountInfo, "count", zuProperties::PT_INT)
  ZU_SAMPLE_INFO(ScaleInfo, "scale", zuProperties::PT_FLOAT)
  ZU_SAMPLE_INFO(EnabledInfo, "enabled", zuProperties::PT_BOOL)
  ZU_SAMPLE_INFO(LabelInfo, "label", zuProperties::PT_STRING)
  ZU_SAMPLE_INFO(SizeInfo, "size", zuProperties::PT_VEC2)
  ZU_SAMPLE_INFO(OriginInfo, "origin", zuProperties::PT_VEC3)
  ZU_SAMPLE_INFO(ParmsInfo, "parms", zuProperties::PT_VEC4)
  ZU_SAMPLE_INFO(TintInfo, "tint", zuProperties::PT_COLOR3)
  static zuUtility::zuPropertyInfo& HiddenInfo() {
    static zuUtility::zuPropertyInfo info("hidden", "edit", zuProperties::PT_STRING, "Sample/hidden", "", nullptr);
    // Runs on each call, which is harmless because setting the bit twice changes nothing.
    info.flags |= zuUtility::zuPropertyInfo::PIF_NO_WRITE;
    return info;
  }
#undef ZU_SAMPLE_INFO

  // Members are built before the constructor's body runs, so AddProperty receives finished values.
  // The table's entries work on these members, so they serve only while the object lives.
  zuProperties::zuPropertyValue<int> count;
  zuProperties::zuPropertyValue<float> scale;
  zuProperties::zuPropertyValue<bool> enabled;
  zuProperties::zuPropertyValue<kyStr> label;
  zuProperties::zuPropertyValue<kyVec2> size;
  zuProperties::zuPropertyValue<kyVec3> origin;
  zuProperties::zuPropertyValue<kyVec4> parms;
  zuProperties::zuPropertyValue<zuColor3> tint;
  zuProperties::zuPropertyValue<kyStr> hidden;
};
