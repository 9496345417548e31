// Choosing the version of a render program that fits the surface being drawn (skinned, instanced,
// fading, far away, weaker hardware ...), and setting it up: its state and culling, the program
// object, its parameters and its textures, and the surface's vertex and skinning arrays. The
// selection context is rbState.programSelect. Back-end thread only.
#pragma once

class zuDeclRenderProgram;
struct triSurface_t;

// Vertex-program environment parameters the joints start at, three a joint.
enum { JOINT_ENV_PARAMETER_BASE = 32 };

// The version the links lead to from program under the current selection context; a walk of more
// than 19 moves warns and gives the "trivial" program.
const zuDeclRenderProgram* RB_SelectProgramVersion(const zuDeclRenderProgram* program);
// Selects the version, then sets it up as RB_ARB2_SetupSelectedProgram does, with every colour
// write masked off while the context's depthFillNoColour is set.
void RB_ARB2_SetupProgram(const zuDeclRenderProgram* program, int stateBits, int cullType, const triSurface_t* geo);
// The program as given (the 2D path): its state and culling, the program object when it changed,
// the joints of a newly skinned geometry, the parameters and the texture units.
void RB_ARB2_SetupSelectedProgram(const zuDeclRenderProgram* program, int stateBits, int cullType,
                                  const triSurface_t* geo);
// The setups followed by the draw of the geometry's indexes.
void RB_ARB2_DrawWithProgram(const triSurface_t* geo, const zuDeclRenderProgram* program, int stateBits,
                             int cullType);
void RB_ARB2_DrawWithSelectedProgram(const triSurface_t* geo, const zuDeclRenderProgram* program, int stateBits,
                                     int cullType);
// The 32-byte vertex arrays when the geometry's vertex cache changed, the skinning flags, the
// joints and the weight arrays; whether the weight arrays changed.
bool RB_SetupSurfaceVertexArrays(const triSurface_t* geo);
// Whether the geometry's joints fit the vertex-program environment (no joints always fit).
bool RB_JointsFitEnvironment(const triSurface_t* geo);
