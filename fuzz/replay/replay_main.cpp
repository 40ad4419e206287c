// Runs a libFuzzer target's entry point without libFuzzer, for CI: valid inputs from the
// target's own seed function, each mutated a few ways (bits flipped, cut short, grown, bytes
// overwritten), then random bytes, from a fixed seed.
//   <target>_replay [COUNT]   (default 20000 inputs)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
/// Well-formed inputs the target's mutations start from (defined next to the target).
std::vector<std::vector<uint8_t>> FuzzSeeds();

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  std::mt19937 rng(16);
  const std::vector<std::vector<uint8_t>> seeds = FuzzSeeds();
  long run = 0;
  for (const auto& s : seeds) {
    LLVMFuzzerTestOneInput(s.data(), s.size());
    ++run;
  }
  while (run < count) {
    std::vector<uint8_t> input;
    if (!seeds.empty() && rng() % 4 != 0) input = seeds[rng() % seeds.size()];
    else input.resize(rng() % 64);
    if (input.empty()) input.push_back(static_cast<uint8_t>(rng()));
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 4) {
        case 0: input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: input.resize(1 + rng() % input.size()); break;
        case 2: input.push_back(static_cast<uint8_t>(rng())); break;
        default: input[rng() % input.size()] = static_cast<uint8_t>(rng()); break;
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++run;
  }
  std::printf("%ld inputs, none failed\n", run);
  return 0;
}
