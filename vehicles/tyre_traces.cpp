#include "vehicles/tyre_traces.h"

namespace city {

void tyre_traces::setup(drive& /*game*/) {}

void tyre_traces::clear() {}

}  // namespace city
