// The console-variable interface as the libraries below the framework see it.
#pragma once

class kyCVarSystem {
public:
  virtual ~kyCVarSystem() = default;

  // Value of the registered variable of that name (case-insensitive), "" when there is none; never null.
  virtual const char* GetCVarString(const char* name) const = 0;
  // True when a registered variable of that name has a non-zero integer value.
  virtual bool GetCVarBool(const char* name) const = 0;
  virtual int GetCVarInteger(const char* name) const = 0;
  virtual float GetCVarFloat(const char* name) const = 0;
};

