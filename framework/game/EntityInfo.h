// What the game module tells the engine about its entities, through its export record: the game
// entity of an entity number and that entity's spawn arguments.
#pragma once

class kyDict;
class kyGameEntity;

class kyEntityInfo {
public:
  virtual ~kyEntityInfo() = default;
  // Null when no entity has the number.
  virtual kyGameEntity* EntityForNumber(int entityNumber) = 0;
  // Null when the entity has none.
  virtual const kyDict* SpawnArgs(kyGameEntity* entity) = 0;
};
