// A running effect, taken from the effect manager's pool when its definition starts.
#pragma once

class woDeclEffect;

class woBSE {
public:
  void Init(const woDeclEffect* effectDecl, float time) {
    decl = effectDecl;
    startTime = time;
    stopped = false;
  }
  void SetStopped(bool value) { stopped = value; }
  bool IsStopped() const { return stopped; }
  const woDeclEffect* GetDecl() const { return decl; }

private:
  const woDeclEffect* decl = nullptr;
  float startTime = 0.0f;
  bool stopped = false;
};
