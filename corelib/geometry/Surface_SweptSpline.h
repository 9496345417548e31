// A triangle surface made by sweeping a profile curve along a path curve (tubes, rails, trims); the
// fourth component of each curve value carries a texture coordinate.
#pragma once

#include "corelib/geometry/Curve.h"
#include "corelib/geometry/Surface.h"
#include "corelib/math/Matrix.h"

class kySurface_SweptSpline : public kySurface {
public:
  kySurface_SweptSpline() = default;
  ~kySurface_SweptSpline() override;
  kySurface_SweptSpline(const kySurface_SweptSpline&) = delete;
  kySurface_SweptSpline& operator=(const kySurface_SweptSpline&) = delete;

  // The surface owns the curves it is given and deletes the ones they replace.
  void SetPath(kyCurve_Spline<kyVec4>* newPath);
  void SetProfile(kyCurve_Spline<kyVec4>* newProfile);
  // A closed four-key rational B-spline through the corners of a square of half size radius: close
  // to a circle, with the texture coordinate running 0 to 1 around it.
  void SetCircularProfile(float radius);

  // A grid of pathSamples rows by profileSamples columns; closed curves join their last samples to
  // their first. Without both curves (or with one that has no keys) the surface is emptied. More
  // than 65536 vertices warn and clamp the path samples.
  void Build(int pathSamples, int profileSamples);

  // Rotates the frame (three rows) so that its third row turns onto dir, then re-orthonormalises it.
  static void TurnFrame(kyMat3& frame, const kyVec3& dir);

  const kyList<uint16_t>& GetIndexes() const { return indexes; }
  const kyCurve_Spline<kyVec4>* GetPath() const { return path; }
  const kyCurve_Spline<kyVec4>* GetProfile() const { return profile; }

private:
  kyCurve_Spline<kyVec4>* path = nullptr;
  kyCurve_Spline<kyVec4>* profile = nullptr;
};
