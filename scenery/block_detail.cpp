#include "scenery/block_detail.h"

#include <memory>

namespace city {

block_detail::block_detail()
    : finish(std::make_shared<engine::ShaderMaterial>("block_finish")),
      parking_paint(std::make_shared<engine::ShaderMaterial>("parked")) {}

void block_detail::place(drive& /*game*/, engine::Node* /*area*/, int /*cell*/, skyline* /*aerial*/) {}

void block_detail::prime(engine::Camera& /*camera*/) {}

}  // namespace city
