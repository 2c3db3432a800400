#include "phone/collection_cars.h"

namespace city {

void collection_cars::apply(drive& /*game*/, int /*index*/) {}

void collection_cars::entry(handset& /*phone*/, int /*index*/, std::string_view /*title*/, int64_t /*price*/,
                            bool /*owned*/, bool /*enabled*/) {}

void collection_cars::preview(handset& /*phone*/, int /*index*/) {}

}  // namespace city
