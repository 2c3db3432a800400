// Writes the host's tab script of the map-tab page check (city-host serve --tab FILE):
//   node tab_script.mjs FILE
// A pin list one too long (ignored; once more after the first report), then 512 pins: a pair 2 m
// apart at the aim (one group drawn with "2"), a cluster of three beside it, one pin of each kind on
// a ring of 28 m around it and the rest spread over the whole city; a wide view of the city (its
// region names pictured), a centre on the aim at 700 m, a
// turn, the sunset light, a point on the sea and one on the deck of the bridge over it, and three
// "plus" at once.
import { writeFileSync } from "node:fs";

const AIM = [-470, -690];
const SEA = [-220, -200];
const DECK = [0, -100];
const WIDE = 6000; // metres: the wide view, where region names replace the landmarks

const pins = [];
pins.push([AIM[0], AIM[1], 2], [AIM[0] + 2, AIM[1] + 1, 2]);
for (let i = 0; i < 3; ++i) pins.push([AIM[0] - 20 + 1.5 * i, AIM[1] + 20, 1]);
for (let k = 0; k < 6; ++k) {
  const a = (2 * Math.PI * k) / 6 + 0.3;
  pins.push([Math.round(AIM[0] + 28 * Math.cos(a)), Math.round(AIM[1] + 28 * Math.sin(a)), k]);
}
for (let i = 0; pins.length < 512; ++i) {
  pins.push([-9000 + 1100 * (i % 21), -19000 + 1250 * Math.floor(i / 21), i % 6]);
}
const line = (request) => JSON.stringify(request);
const script = [
  "# the map-tab page check's requests",
  line(["points", 1, [...pins, [0, 0, 0]]]),
  line(["points", 2, pins]),
  "view",
  // Once more, after the game has reported: were it taken, the centre's report would name it.
  line(["points", 3, [...pins, [0, 0, 0]]]),
  line(["centre", 0, [AIM[0], AIM[1], WIDE]]),
  "view",
  "wait 3000",
  line(["centre", 0, [AIM[0], AIM[1], 700]]),
  "view",
  line(["rotation", 0, 0.6]),
  "view",
  line(["light", 0, 1]),
  "wait 500",
  line(["point", 0, [SEA[0], SEA[1], 0]]),
  "view",
  line(["point", 0, [DECK[0], DECK[1], 0]]),
  "view",
  line(["control", 0, "plus"]),
  line(["control", 0, "plus"]),
  line(["control", 0, "plus"]),
];
writeFileSync(process.argv[2], script.join("\n") + "\n");
