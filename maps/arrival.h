// The roadside placement of the map screen (its `launch`): finds a free roadside spot on the street
// network and puts the player's vehicle there, for an entry at a point chosen on the map (`start`)
// and for a walking player who calls his parked vehicle (`summon`).
//
// Both look at the roads near a point: the minimap's street index in the 3 x 3 cells of 240 m
// around it, and the streets of every resident sector whose cell centre lies within 465 m. Each
// road's nearest point to the target (and, for a walker, two more 11 m along it) is a candidate;
// the nearest 32 are tried in turn, each at the road's heading and then turned round, against the
// ground heights, the vehicle's box, the body's capsule and (for a call) the street's traffic and
// pedestrians. On a bridge deck the lanes of the bridge stand in for the roads. Nothing moves
// before a spot has passed every test; a request that finds none answers false and the caller says
// so ("Отсюда войти нельзя", "Подойди к дороге"). One request runs inside one physics step.
//
// Vehicle frame: heading h faces (sin h, 0, cos h); its local x axis (cos h, 0, -sin h) points to
// the driver's door. A road direction d gives the heading atan2(d.x, d.z), and a point p lies on the
// driver's side of a vehicle at s facing along d when (p - s) . (d.z, -d.x) >= 0.
#pragma once

#include "engine/core/math.h"

#include <array>
#include <vector>

namespace city {

class drive;

class arrival {
 public:
  // Half width of a road of kind 1, 2 and 3 (index 0 is no road).
  static constexpr std::array<float, 4> HALF_WIDTH{0.0f, 3.8f, 5.9f, 8.5f};
  static constexpr float VERGE = 0.9f;          // the side offset beyond a road's half width
  static constexpr float VERGE_CLEAR = 0.4f;    // a clear verge point keeps this beyond every half width
  static constexpr float CELL = 240.0f;         // the minimap's street index cells
  static constexpr float SECTOR_REACH = 465.0f; // resident sectors whose centre lies this near
  static constexpr float ROAD_REACH = 135.0f;   // roads this near join the nearby list
  static constexpr float SPOT_REACH = 115.0f;   // ... and this near give a candidate
  static constexpr float ALONG = 11.0f;         // a walker's extra candidates along the road
  static constexpr size_t TRIES = 32;           // candidates tried at most
  static constexpr float ENTRY_MARGIN = 0.18f, CALL_MARGIN = 0.25f;  // of the vehicle box query
  static constexpr float BOX_LIFT = 0.8f;       // the box's centre above the ground point
  static constexpr float WATER = 0.25f;         // ground below this is water
  static constexpr float DRY = 0.35f;           // the least height of a spot (and of a deck)
  static constexpr float KERB = 0.3f;           // the least height of the side point
  static constexpr float LEVEL = 0.65f;         // height steps allowed ahead, behind and aside
  static constexpr float LEVEL_REACH = 1.9f;    // ahead and behind of an entry spot
  static constexpr float DOOR_SIDE = 2.15f;     // the side point of a driving entry
  static constexpr std::array<float, 4> LANES{2.0f, -2.0f, 5.0f, -5.0f};  // a bridge's lanes from its line
  static constexpr float LANE_SIDE = 6.4f;      // a walker beside a bridge lane
  // The call of the car.
  static constexpr float CALL_DECK_SIDE = 7.3f;  // the side offset of the bridge line
  static constexpr float CALL_REACH = 65.0f;     // spots farther from the body are skipped
  static constexpr float CALL_CLIMB = 3.2f;      // a spot's ground within this of the body's height
  static constexpr float SHIFT = 5.8f;           // the spots ahead and behind the candidate
  static constexpr float LEAST_OFFSET = 1.45f, KERB_IN = 2.45f;  // offset = max(least, side - in)
  static constexpr float FOOT_X = 1.68f, FOOT_Z = 3.0f;  // the body must stand outside this footprint
  static constexpr float CALL_LEVEL_REACH = 2.0f;
  static constexpr float DOOR = 2.0f, DOOR_STEP = 0.6f, DOOR_GROUND = 0.25f;
  static constexpr engine::vec3 ACTOR_ROOM{2.95f, 2.0f, 5.4f};  // |x - 0.42|, |y|, |z| in the vehicle frame
  static constexpr float ACTOR_SHIFT = 0.42f;
  // The world rectangle.
  static constexpr float LOW_X = -9900.0f, HIGH_X = 13900.0f, LOW_Z = -19900.0f, HIGH_Z = 11900.0f;

  struct Bridge {
    engine::vec2 axis;
    engine::vec2 centre;
  };
  // The bridge near the origin serves targets with |z| < 900, the other every other target.
  static constexpr std::array<Bridge, 2> BRIDGES{{{{0.015f, -0.99989f}, {0.0f, 0.0f}},
                                                  {{0.745f, -0.667f}, {960.0f, 5036.0f}}}};
  static constexpr float FIRST_BRIDGE_Z = 900.0f;

  // A candidate spot: squared distance to the target, a point on the road's centre line, the unit
  // road direction and the side offset (the road's half width + VERGE).
  struct Spot {
    float distance2 = 0.0f;
    engine::vec2 point{0.0f};
    engine::vec2 direction{0.0f, 1.0f};
    float offset = 0.0f;
  };
  // A road near a walking entry's target.
  struct Road {
    engine::vec2 a{0.0f}, b{0.0f};
    float half_width = 0.0f;
  };

  // Places the vehicle for an entry at `target`: on the road's centre line when driving; on a
  // walking entry at the kerb on the target's side (offset as a call parks it), the player on the
  // verge at its driver's door. A chosen shore place of the map screen is a shore visit on foot and
  // its parking spot when driving. False, moving nothing, when no spot passes.
  bool start(drive& game, engine::vec2 target, bool walking);
  // Brings the vehicle to the kerb beside the walking player, the driver's door toward him. False,
  // moving nothing, when he may not call it now or no spot passes.
  bool summon(drive& game);

  // The roads around `target`, nearest first; in walking mode each road within reach also joins
  // `nearby` and two more points along it are candidates.
  std::vector<Spot> candidates(drive& game, engine::vec2 target, std::vector<Road>* nearby, bool walking) const;
  // One segment a-b of road kind `kind` for `candidates`.
  static void consider(std::vector<Spot>& spots, std::vector<Road>* nearby, engine::vec2 target, engine::vec2 a,
                       engine::vec2 b, int kind, bool walking);
  // A point is clear of the nearby roads when it keeps their half width + VERGE_CLEAR from each.
  static bool clear_verge(engine::vec2 point, const std::vector<Road>& nearby);

  // The bridge that serves a target and a point's foot on that bridge's line.
  static const Bridge& bridge_for(engine::vec2 target);
  static engine::vec2 bridge_point(const Bridge& bridge, engine::vec2 point);

 private:
  // Whether the vehicle's box at a ground point and heading hits nothing solid.
  static bool box_clear(drive& game, const engine::vec3& spot, float heading, float margin);
};

}  // namespace city
