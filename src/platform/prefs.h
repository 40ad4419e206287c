#pragma once
// The persistent key-value preferences store: 32-bit ints, 32-bit floats and strings by key.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rt {

/// A key of the store with the one type its value is kept as. Keys are named once, in a table
/// (the game's is platform/pref_keys.h), so a key cannot be read as the wrong type or misspelt.
struct IntKey {
  std::string_view name;
};
struct FloatKey {
  std::string_view name;
};
struct StringKey {
  std::string_view name;
};
/// A string key used as a flag: it holds "OK" (set) or "" (clear, or never written).
struct FlagKey {
  std::string_view name;
  static constexpr std::string_view kSet = "OK";
};
/// An int key whose values are the enumerators of `E`, stored as their int values.
template <class E>
struct EnumKey {
  static_assert(std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, int32_t>);
  std::string_view name;
};

/// A missing key reads 0, 0.0 or "". Each key is used with one type. Values persist across runs;
/// the store flushes itself (end of frame when dirty, pause, quit).
///
/// Game code goes through the typed Get/Set and a key of the table; the access by a bare name
/// below is the store's own (its tests, the --report dump, a raw value a test must plant).
/// Keys are taken as views: a lookup copies nothing.
class Prefs {
 public:
  virtual ~Prefs() = default;
  [[nodiscard]] virtual int32_t GetInt(std::string_view key) const = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  [[nodiscard]] virtual float GetFloat(std::string_view key) const = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  [[nodiscard]] virtual std::string GetString(std::string_view key) const = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  /// True when the string under `key` equals `value` (a missing key holds ""); copies nothing.
  [[nodiscard]] virtual bool StringEquals(std::string_view key, std::string_view value) const = 0;
  /// Writes pending changes to storage now; false (logged once) when that failed.
  [[nodiscard]] virtual bool Flush() = 0;
  /// True when values changed since the last successful flush.
  [[nodiscard]] virtual bool dirty() const = 0;
  /// Every key with its value as JSON-ready text, sorted by key (the --report dump).
  struct Entry {
    std::string key;
    enum class Type { Int, Float, String } type;
    int32_t i;
    float f;
    std::string s;
  };
  [[nodiscard]] virtual std::vector<Entry> Entries() const = 0;

  // Typed access through a key of the table.
  [[nodiscard]] int32_t Get(IntKey key) const { return GetInt(key.name); }
  void Set(IntKey key, int32_t value) { SetInt(key.name, value); }
  [[nodiscard]] float Get(FloatKey key) const { return GetFloat(key.name); }
  void Set(FloatKey key, float value) { SetFloat(key.name, value); }
  [[nodiscard]] std::string Get(StringKey key) const { return GetString(key.name); }
  void Set(StringKey key, std::string_view value) { SetString(key.name, value); }
  template <class E>
  [[nodiscard]] E Get(EnumKey<E> key) const {
    return static_cast<E>(GetInt(key.name));
  }
  template <class E>
  void Set(EnumKey<E> key, E value) {
    SetInt(key.name, static_cast<int32_t>(value));
  }

  /// A flag holds "OK" or "", but a file written elsewhere may hold anything: set and clear
  /// are asked apart, so each reader keeps the test it always made on such a value.
  [[nodiscard]] bool IsSet(FlagKey key) const { return StringEquals(key.name, FlagKey::kSet); }
  /// True when the flag holds "" (or was never written).
  [[nodiscard]] bool IsClear(FlagKey key) const { return StringEquals(key.name, {}); }
  /// Writes "OK" or "".
  void Set(FlagKey key, bool set) { SetString(key.name, set ? FlagKey::kSet : std::string_view()); }
  /// A text for a flag would silently read as "set": say true or false.
  void Set(FlagKey key, const char* text) = delete;
};

}  // namespace rt
