// The surface tree's three declaration types, "roadTemplate", "blend" and "stampMaterial": static
// type objects over their information records, which hold the type handle -1 until the library's
// start-up registers them and their folders with the host's declaration manager.
#pragma once

class kyDeclManager;
class kyDeclTypeInterface;

namespace zuSurfaceTree {

// Blends come first: stamp materials and road templates name them.
enum surfaceTreeDeclType_t { DECL_BLEND, DECL_STAMP_MATERIAL, DECL_ROAD_TEMPLATE, NUM_SURFACE_TREE_DECL_TYPES };

kyDeclTypeInterface& GetDeclType(surfaceTreeDeclType_t type);

// Registers the three types, then their folders ("vonogen/blends" ".blend", "vonogen/stamps"
// ".stamp", "vonogen/roadtemplates" ".rtl"), which reads the folders' files.
void RegisterDeclTypes(kyDeclManager& manager);
// Unregisters the folders, then the types in the reverse order (the manager frees their
// declarations), and gives every type the handle -1 again; nothing for types not registered.
void UnregisterDeclTypes(kyDeclManager& manager);

}  // namespace zuSurfaceTree
