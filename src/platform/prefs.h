#pragma once
// The persistent key-value preferences store: 32-bit ints, 32-bit floats and strings by key.
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

/// A missing key reads 0, 0.0 or "". Each key is used with one type. Values persist across runs;
/// the store flushes itself (end of frame when dirty, pause, quit).
class Prefs {
 public:
  virtual ~Prefs() = default;
  [[nodiscard]] virtual int32_t GetInt(const std::string& key) const = 0;
  virtual void SetInt(const std::string& key, int32_t value) = 0;
  [[nodiscard]] virtual float GetFloat(const std::string& key) const = 0;
  virtual void SetFloat(const std::string& key, float value) = 0;
  [[nodiscard]] virtual std::string GetString(const std::string& key) const = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  /// Writes pending changes to storage now; false (logged once) when that failed.
  virtual bool Flush() = 0;
  /// True when values changed since the last successful flush.
  [[nodiscard]] virtual bool dirty() const = 0;
  /// Every key with its value as JSON-ready text, sorted by key (the --report dump).
  struct Entry { std::string key; enum class Type { Int, Float, String } type; int32_t i; float f; std::string s; };
  [[nodiscard]] virtual std::vector<Entry> Entries() const = 0;
};

}  // namespace rt
