// The tool library's messages about a plug-in's editables: its registry in load order and what an
// object of a class publishes. Only a plug-in that carries the editables' registrations links them.
#include <memory>
#include <string>
#include <vector>

#include "corelib/text/Str.h"
#include "tools/common/Class.h"
#include "tools/common/Editable.h"
#include "tools/common/PropertyInfo.h"
#include "tools/common/ToolLib.h"

namespace zuToolLib {

namespace {

// A request without a buffer, or with a size of zero or less, is legal: the text is dropped and
// the caller still gets the numeric answer, which does not depend on the copy.
void FillText(const toolTextRequest_s& request, const std::string& text) {
  if (request.text && request.size > 0) {
    kyStr::Copynz(request.text, text.c_str(), request.size);
  }
}

// With classes A and B, two creation functions and one descriptor k, the lines are "classes 2: A
// B", "creation functions 2" and "descriptors 1: k". The answer is the full class count even when
// the text was cut.
int DescribeRegistry(const toolTextRequest_s& request) {
  const std::vector<zuUtility::zuClass::typeInfo_t*>& types = zuUtility::zuTypeRegistry::Global().GetTypes();
  std::string text = "classes " + std::to_string(types.size()) + ":";
  for (const zuUtility::zuClass::typeInfo_t* type : types) {
    text += std::string(" ") + type->className;
  }
  text += "\ncreation functions " + std::to_string(zuUtility::zuClass::GetCreationFunctions().size()) + "\n";
  // The keys are gathered apart because their count stands before them in the line and is known
  // only after the linked list has been walked.
  std::string keys;
  int descriptors = 0;
  for (zuUtility::zuPropertyInfo* info = zuUtility::zuPropertyInfo::First(); info; info = info->Next()) {
    keys += std::string(" ") + info->GetKey();
    descriptors++;
  }
  text += "descriptors " + std::to_string(descriptors) + ":" + keys + "\n";
  FillText(request, text);
  return static_cast<int>(types.size());
}

int PublishedProperties(const toolTextRequest_s& request) {
  // The unique_ptr deletes the object on every return path. A null class name creates nothing and
  // so ends in -1.
  std::unique_ptr<zuUtility::zuClass> object(
      request.className ? zuUtility::zuClass::CreateInstance(request.className) : nullptr);
  if (!object) {
    FillText(request, "");
    return -1;
  }
  // The static_cast below is valid only for an editable, so this test must come before it.
  if (!object->IsType(zuUtility::zuEditable::Type)) {
    FillText(request, "");
    return -2;
  }
  const kyList<zuUtility::zuPropertyInfo*>& published =
      static_cast<const zuUtility::zuEditable*>(object.get())->GetPropertyInfos();
  std::string keys;
  for (int i = 0; i < published.Num(); i++) {
    keys += (i ? " " : "") + std::string(published[i]->GetKey());
  }
  FillText(request, keys);
  return published.Num();
}

}  // namespace

// The null check comes first because both handlers take the request by reference.
// TOOL_MESSAGE_IS_TYPE and unknown numbers pass on to LibraryMessage.
int RegistryMessage(int message, int argument, void* data) {
  if (!data) {
    return 0;
  }
  switch (message) {
    case TOOL_MESSAGE_DESCRIBE_REGISTRY:
      return DescribeRegistry(*static_cast<const toolTextRequest_s*>(data));
    case TOOL_MESSAGE_PUBLISHED_PROPERTIES:
      return PublishedProperties(*static_cast<const toolTextRequest_s*>(data));
    default:
      return LibraryMessage(message, argument, data);
  }
}

}  // namespace zuToolLib
