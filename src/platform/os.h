#pragma once
// Operating-system services: opening store links, uniform random integers, regex replacement.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rt {

class Os {
 public:
  virtual ~Os() = default;
  /// Opens a link with the system's handler (desktop: xdg-open, argument vector, no shell).
  /// Headless it only records the link.
  virtual void OpenURL(const std::string& url) = 0;
  /// Links opened so far (tests read them).
  [[nodiscard]] virtual const std::vector<std::string>& openedUrls() const = 0;
  /// Links that no program could open since the last call, as the player can open them by hand
  /// (the window shows them to copy). Called on the frame loop.
  [[nodiscard]] virtual std::vector<std::string> TakeUnopenedLinks() { return {}; }

  /// A uniform integer in [minInclusive, maxExclusive); returns minInclusive for an empty range.
  [[nodiscard]] int RandomRange(int minInclusive, int maxExclusive);
  /// Reseeds the generator.
  void SetSeed(uint64_t seed) { rng_.seed(seed); }

 private:
  std::mt19937_64 rng_{0x5eed};
};

/// Replaces every match of an ECMAScript regular expression; an invalid pattern returns the
/// input unchanged.
[[nodiscard]] std::string RegexReplace(const std::string& input, const std::string& pattern,
                                       const std::string& replacement);

}  // namespace rt
