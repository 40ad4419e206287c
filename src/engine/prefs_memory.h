#pragma once
// A preferences store that keeps its values in memory; the file store builds on it.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs.h"

namespace rt {

/// Typed values by key, held in memory only. Flush() just clears the dirty flag.
class MemoryPrefs : public Prefs {
 public:
  /// One stored value; `type` says which member is meaningful.
  struct Value {
    Entry::Type type = Entry::Type::Int;
    int32_t i = 0;
    float f = 0.0f;
    std::string s;
  };

  /// The values by key; looked up by a key's view without copying it.
  using Values = std::map<std::string, Value, std::less<>>;

  /// Same type and value (floats compared bit for bit, so -0.0 and NaN payloads count as changes).
  [[nodiscard]] static bool SameValue(const Value& a, const Value& b);

  /// The int under `key`; 0 when missing or of another type.
  [[nodiscard]] int32_t GetInt(std::string_view key) const override;
  /// Stores an int; dirty only when the stored value changes.
  void SetInt(std::string_view key, int32_t value) override;
  /// The float under `key`; 0.0 when missing or of another type.
  [[nodiscard]] float GetFloat(std::string_view key) const override;
  /// Stores a float; dirty only when the bits change.
  void SetFloat(std::string_view key, float value) override;
  /// The string under `key`; "" when missing or of another type.
  [[nodiscard]] std::string GetString(std::string_view key) const override;
  /// Stores a string; dirty only when it changes.
  void SetString(std::string_view key, std::string_view value) override;
  /// True when the string under `key` is `value`; a missing key or one of another type is "".
  [[nodiscard]] bool StringEquals(std::string_view key, std::string_view value) const override;
  /// Nothing to write; marks the values clean.
  [[nodiscard]] bool Flush() override;
  /// True when values changed since the last successful flush.
  [[nodiscard]] bool dirty() const override { return dirty_; }
  /// Every key with its value, sorted by key.
  [[nodiscard]] std::vector<Entry> Entries() const override;

 protected:
  /// The values by key (sorted, so saving and listing are stable).
  [[nodiscard]] const Values& values() const { return values_; }
  /// Replaces every value (after loading a file); leaves the store clean.
  void ReplaceValues(Values values);
  /// Sets the dirty flag (the file store clears it only after a successful write).
  void set_dirty(bool dirty) { dirty_ = dirty; }

 private:
  void Store(std::string_view key, Value value);

  Values values_;
  bool dirty_ = false;
};

}  // namespace rt
