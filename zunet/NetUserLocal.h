// A user of the stand-alone service: a folder "users/<raw name>/" under the save path holding
// "user.dat" (the name and the profile properties), "profile.cfg" (the profile variables) and
// "bindings.cfg" (the key bindings). Main thread only.
#pragma once

#include "corelib/data/Dict.h"
#include "corelib/text/Str.h"
#include "zunet/NetService.h"

class kyFile;
class zuNetService_Local;

class zuNetUser_Local : public zuNetUser {
public:
  static constexpr int MAX_NAME = 31;

  zuNetUser_Local(zuNetService_Local& service, const char* rawName);

  void Save(int32_t mask) override;
  const char* GetUsername() const override { return username.c_str(); }
  const char* GetRawName() const override { return rawName.c_str(); }
  // Runs profile.cfg, then bindings.cfg.
  void Activate() override;
  // Saves every part first.
  void Deactivate() override;
  kyDict* GetProfileProperties() override { return &properties; }

  // Reads user.dat; a damaged one warns and leaves the name as given and the properties empty.
  // False when the file is missing.
  bool Load();
  // The folder of a user under the save path: "users/<raw name>/".
  kyStr FolderPath() const;

  // True for 1 to 31 letters, digits, spaces, '_', '.' and '-' that do not start with '.': such a
  // name is safe as one folder name and inside a quoted command argument.
  static bool IsValidRawName(const char* name);
  // True for 1 to 31 printable 7-bit characters: a name the service may report.
  static bool IsPrintableName(const char* name);
  // The user.dat text, and its reader; false when the text is damaged.
  static void WriteUserDat(kyFile* file, const char* username, const kyDict& properties);
  static bool ParseUserDat(const char* text, int length, const char* fileName, kyStr& username, kyDict& properties);

protected:
  zuNetService_Local& service;
  kyStr rawName;
  kyStr username;  // as the service reports it; the raw name for this back end
  kyDict properties;

private:
  static kyStr WithoutSeparators(const kyStr& lines);
  void WriteFile(const char* fileName, const kyStr& text) const;
};
