// Particle bursts age and remove themselves.
#include "engine/engine_impl.h"

namespace rt {

void ParticleBurst::Update() {
  const bool wasDone = age >= lifetime;
  age += engine().time().deltaTime;
  if (!wasDone && age >= lifetime) engine().Destroy(gameObject());
}

}  // namespace rt
