// build/quorbit: the game.
#include <string>
#include <vector>

#include "quorbit/app.h"
#include "quorbit/signals.h"

int main(int argc, char** argv) {
  // Before anything else, so a quit signal is handled at every moment of the run and only the
  // watcher ever receives one.
  quorbit::app::QuitSignalWatcher signals;
  return quorbit::app::Main(std::vector<std::string>(argv + 1, argv + argc), signals);
}
