// Dictionaries in bit messages: changed pairs and removed keys against a base dictionary.
#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"

namespace {
// Sends a dictionary as two lists of strings: the key and value pairs that are new or changed,
// then the keys that are gone, each list closed by an empty string. With {a=1, b=2} against a base
// {a=1, c=3} the strings are b, 2, an empty one, c, an empty one. The reader starts from a copy of
// the base and applies both lists in that order. Because an empty key closes a list, keys must not
// be empty.
constexpr int MAX_DICT_STRING = 1024;
}

bool kyBitMsg::WriteDeltaDict(const kyDict& dict, const kyDict* base) {
  bool changed = false;
  if (base) {
    for (int i = 0; i < dict.GetNumKeyVals(); i++) {
      const kyKeyValue* kv = dict.GetKeyVal(i);
      const kyKeyValue* basekv = base->FindKey(kv->GetKey().c_str());
      // Values compare exactly, so a change of case reaches the other side.
      if (!basekv || kyStr::Compare(basekv->GetValue().c_str(), kv->GetValue().c_str()) != 0) {
        WriteString(kv->GetKey().c_str(), -1, true);
        WriteString(kv->GetValue().c_str(), -1, true);
        changed = true;
      }
    }
    WriteString("", -1, true);
    for (int i = 0; i < base->GetNumKeyVals(); i++) {
      const kyKeyValue* basekv = base->GetKeyVal(i);
      if (!dict.FindKey(basekv->GetKey().c_str())) {
        WriteString(basekv->GetKey().c_str(), -1, true);
        changed = true;
      }
    }
    WriteString("", -1, true);
  } else {
    for (int i = 0; i < dict.GetNumKeyVals(); i++) {
      const kyKeyValue* kv = dict.GetKeyVal(i);
      WriteString(kv->GetKey().c_str(), -1, true);
      WriteString(kv->GetValue().c_str(), -1, true);
      changed = true;
    }
    WriteString("", -1, true);
    WriteString("", -1, true);
  }
  return changed;
}

bool kyBitMsg::ReadDeltaDict(kyDict& dict, const kyDict* base) const {
  char key[MAX_DICT_STRING];
  char value[MAX_DICT_STRING];
  bool changed = false;
  if (base) {
    dict = *base;
  } else {
    dict.Clear();
  }
  while (ReadString(key, sizeof(key)) != 0) {
    // The returned count is ignored: an empty value is legal and must not end the list.
    ReadString(value, sizeof(value));
    dict.Set(key, value);
    changed = true;
  }
  while (ReadString(key, sizeof(key)) != 0) {
    dict.Delete(key);
    changed = true;
  }
  return changed;
}

void kyBitMsgDelta::WriteDict(const kyDict& dict) {
  if (newBase) {
    // Written in full, because WriteDict and ReadDict read their base message with a null base
    // dictionary.
    newBase->WriteDeltaDict(dict, nullptr);
  }
  if (!base) {
    writeDelta->WriteDeltaDict(dict, nullptr);
    changed = true;
    return;
  }
  kyDict baseDict;
  // Rebuilds the whole base dictionary, which also moves base past it to the next field.
  base->ReadDeltaDict(baseDict, nullptr);
  // OR-ed in: an unchanged dictionary must not hide changes of the fields before it.
  if (writeDelta->WriteDeltaDict(dict, &baseDict)) {
    changed = true;
  }
}

void kyBitMsgDelta::ReadDict(kyDict& dict) {
  if (!base) {
    readDelta->ReadDeltaDict(dict, nullptr);
    changed = true;
  } else {
    kyDict baseDict;
    base->ReadDeltaDict(baseDict, nullptr);
    if (readDelta) {
      if (readDelta->ReadDeltaDict(dict, &baseDict)) {
        changed = true;
      }
    } else {
      dict = baseDict;
    }
  }
  if (newBase) {
    newBase->WriteDeltaDict(dict, nullptr);
  }
}
