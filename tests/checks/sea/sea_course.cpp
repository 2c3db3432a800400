// Judges the ferries of a run's "CITY SEA" line: each where its elliptic course puts it at the
// line's clock, its bow along the way it goes.
//
//   sea_course <clock> <x0>,<z0>,<heading0> <x1>,<z1>,<heading1>
//
// Prints one line of how far each is off; exit 0, 1 when either is off, 2 for bad arguments.
#include <cmath>
#include <cstdio>

namespace {

constexpr double PI = 3.14159265358979323846;

// Ferry i's place on its course at time t: the large one (0) round a 494 x 123 m ellipse about
// (-173, -85) at 0.024 rad/s, the small one (1) the other way at 0.039 rad/s, half a lap on and
// 49 m further south.
void place(int i, double t, double* x, double* z) {
  const double a = (i == 0 ? 0.024 : -0.039) * t + i * PI + 0.98;
  *x = -173.0 + 494.0 * std::sin(a);
  *z = -85.0 + 123.0 * std::cos(a) + 49.0 * i;
}

}  // namespace

int main(int argc, char** argv) {
  double t = 0.0, ferry[2][3] = {};
  if (argc != 4 || std::sscanf(argv[1], "%lf", &t) != 1 ||
      std::sscanf(argv[2], "%lf,%lf,%lf", &ferry[0][0], &ferry[0][1], &ferry[0][2]) != 3 ||
      std::sscanf(argv[3], "%lf,%lf,%lf", &ferry[1][0], &ferry[1][1], &ferry[1][2]) != 3) {
    std::fprintf(stderr, "usage: sea_course <clock> <x0>,<z0>,<heading0> <x1>,<z1>,<heading1>\n");
    return 2;
  }
  int off = 0;
  for (int i = 0; i < 2; ++i) {
    const double x = ferry[i][0], z = ferry[i][1], heading = ferry[i][2];
    double ex = 0.0, ez = 0.0, ax = 0.0, az = 0.0, bx = 0.0, bz = 0.0;
    place(i, t, &ex, &ez);
    // The bow points the way the ferry moves.
    place(i, t - 0.01, &ax, &az);
    place(i, t + 0.01, &bx, &bz);
    double turn = std::atan2(bx - ax, bz - az) - heading;
    turn = std::remainder(turn, 2.0 * PI);
    const double miss = std::hypot(x - ex, z - ez);
    std::printf("ferry%d %.3f m off its course, its bow %.4f rad off its way; ", i, miss, std::fabs(turn));
    // The line gives places to 1 cm and headings to 0.0001 rad.
    if (miss > 0.05 || std::fabs(turn) > 0.002) off |= 1 << i;
  }
  std::printf("\n");
  return off == 0 ? 0 : 1;
}
