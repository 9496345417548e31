// Environment render bindings: "infrequent" vector bindings whose value every program shares,
// uploaded once per view into the program environment parameters of both program targets.
#pragma once

class kyDecl;
class zuDeclRenderBinding;

// At most this many environment bindings; further "infrequent" ones become ordinary bindings.
constexpr int MAX_ENV_RENDER_BINDINGS = 32;

// The declaration type's callback, run after each binding is parsed: gives an "infrequent" binding
// its slot (keeping the slot it already has) and uploads zeros there. Without GL, or with every
// slot taken, the binding becomes ordinary (envIndex -1).
void R_RegisterEnvRenderBinding(const kyDecl* decl);
// Once per drawn view, on the thread that draws: refreshes each environment binding and uploads
// its current value to the vertex and the fragment program environment, in slot order.
void R_UploadEnvRenderBindings();
int R_NumEnvRenderBindings();
// The binding in slot index, or null outside the list.
zuDeclRenderBinding* R_EnvRenderBinding(int index);
