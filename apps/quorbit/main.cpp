// Placeholder entry point until the command line is built.
#include <cstdio>

int main() {
  std::puts("quorbit: not built yet");
  return 0;
}
