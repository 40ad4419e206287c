// build/quorbit: the game.
#include <string>
#include <vector>

#include "quorbit/app.h"
#include "quorbit/signals.h"

int main(int argc, char** argv) {
  // Before any thread exists, so only the watcher ever receives SIGINT and SIGTERM.
  quorbit::app::BlockQuitSignals();
  return quorbit::app::Main(std::vector<std::string>(argv + 1, argv + argc));
}
