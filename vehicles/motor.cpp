#include "vehicles/motor.h"

namespace city {

void motor::quiet() { playing_ = false; }

}  // namespace city
