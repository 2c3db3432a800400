#include "phone/collection_cars.h"

namespace city {

void collection_cars::apply(drive& /*game*/, int /*index*/) {}

}  // namespace city
