// The dashboard file: the same model the cockpit bakes when the file is missing, so that both the
// file and the build in code are exercised.
#include "tools/bake/writers.h"
#include "vehicles/dashboard.h"

namespace bake {

engine::Resource dashboard_resource() {
  city::dashboard model;
  model.bake();
  return model.resource();
}

}  // namespace bake
