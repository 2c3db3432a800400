// The game's entry point: every command-line argument is a user argument of the game.
#include <cstdio>

int main(int /*argc*/, char** /*argv*/) {
  std::puts("city: the game is not built yet");
  return 0;
}
