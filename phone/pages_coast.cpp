// The phone's pages of the named shore places: 6 "Побережье" (the three places on the waterfront)
// and 7 "Жилые районы" (the two residential districts). Each place offers a route to its parking,
// guided on foot to its viewpoint after parking, and a jump there, which the main object's next
// physics step carries out; neither while the courier run or the walk job is under way.
#include <string>

#include "core/drive.h"

namespace city {

using engine::Rect2;
using engine::vec2;

void handset::coast_page() {
  const bool waterfront = page == COAST;
  const size_t first = waterfront ? 0 : 3;
  const size_t last = waterfront ? 3 : coast::TITLES.size();
  for (size_t i = first; i < last; ++i) {
    const float y = 100.0f + 109.0f * static_cast<float>(i - first);
    label(vec2(0.0f, y), WIDTH, coast::TITLES[i], 17.0f);
    const Rect2 route(19.0f, y + 15.0f, 139.0f, 49.0f);
    const Rect2 visit(164.0f, y + 15.0f, 139.0f, 49.0f);
    hits["route" + std::to_string(i)] = route;
    hits["visit" + std::to_string(i)] = visit;
    plate(route, "ffffff19", 15.0f);
    plate(visit, "23615e", 15.0f);
    label(vec2(route.position.x, y + 45.0f), route.size.x, "К парковке", 15.0f, MINT);
    label(vec2(visit.position.x, y + 45.0f), visit.size.x, "Перенестись", 15.0f, MINT);
  }
  if (waterfront) {
    row(392.0f, "Жилые районы", "page7");
  } else {
    row(311.0f, "Побережье", "page6");
  }
  if (!hint.empty()) label(vec2(0.0f, 389.0f), WIDTH, hint, 13.0f, MUTED);
}

bool handset::coast_action(int place, bool jump) {
  if (game == nullptr) return true;
  if (place < 0 || place >= static_cast<int>(coast::SPOTS.size())) return true;
  radar& minimap = *game->radar;
  if (minimap.mission || minimap.walk.active) {
    hint = "Сначала заверши задание";
    return true;
  }
  const size_t i = static_cast<size_t>(place);
  if (jump) {
    // The next physics step takes the player there.
    close();
    game->tapped["coast"] = place;
  } else if (minimap.navigate(coast::PARKING[i])) {
    // The guidance goes on on foot from the parking to the viewpoint.
    minimap.promenade = coast::SPOTS[i];
    close();
  } else {
    hint = "Нет связанной дороги рядом";
  }
  return true;
}

}  // namespace city
