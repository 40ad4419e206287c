/*
 * Holds typed values in a sorted map and tracks whether they differ from the last clean state.
 * Each setter builds a fresh Value and passes it to Store, which compares it with the current
 * entry, writes it and raises the dirty flag. Getters look up by view and check the stored type
 * before reading a member. Flush and ReplaceValues lower the flag.
 */
#include "engine/prefs_memory.h"

#include <cstring>
#include <utility>

#include "engine/services.h"

namespace rt {

bool MemoryPrefs::SameValue(const Value& a, const Value& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case Prefs::Entry::Type::Int: return a.i == b.i;
    // With == a change from 0.0 to -0.0 would be missed, and a NaN would differ from itself, so
    // storing the same NaN again would dirty the store.
    case Prefs::Entry::Type::Float: return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
    case Prefs::Entry::Type::String: return a.s == b.s;
  }
  return false;
}

int32_t MemoryPrefs::GetInt(std::string_view key) const {
  const auto it = values_.find(key);
  return it != values_.end() && it->second.type == Entry::Type::Int ? it->second.i : 0;
}

void MemoryPrefs::SetInt(std::string_view key, int32_t value) {
  Value v;
  v.type = Entry::Type::Int;
  v.i = value;
  Store(key, std::move(v));
}

float MemoryPrefs::GetFloat(std::string_view key) const {
  const auto it = values_.find(key);
  return it != values_.end() && it->second.type == Entry::Type::Float ? it->second.f : 0.0f;
}

void MemoryPrefs::SetFloat(std::string_view key, float value) {
  Value v;
  v.type = Entry::Type::Float;
  v.f = value;
  Store(key, std::move(v));
}

std::string MemoryPrefs::GetString(std::string_view key) const {
  const auto it = values_.find(key);
  return it != values_.end() && it->second.type == Entry::Type::String ? it->second.s : std::string();
}

void MemoryPrefs::SetString(std::string_view key, std::string_view value) {
  Value v;
  v.type = Entry::Type::String;
  v.s = value;
  Store(key, std::move(v));
}

bool MemoryPrefs::StringEquals(std::string_view key, std::string_view value) const {
  const auto it = values_.find(key);
  // Gives the same answer as comparing GetString's result, but without copying the stored string.
  if (it == values_.end() || it->second.type != Entry::Type::String) return value.empty();
  return it->second.s == value;
}

bool MemoryPrefs::Flush() {
  dirty_ = false;
  return true;
}

std::vector<Prefs::Entry> MemoryPrefs::Entries() const {
  std::vector<Entry> out;
  out.reserve(values_.size());
  for (const auto& [key, v] : values_) out.push_back(Entry{key, v.type, v.i, v.f, v.s});
  return out;
}

void MemoryPrefs::ReplaceValues(Values values) {
  values_ = std::move(values);
  dirty_ = false;
}

void MemoryPrefs::Store(std::string_view key, Value value) {
  auto it = values_.find(key);
  if (it != values_.end() && SameValue(it->second, value)) return;  // unchanged: no write needed
  // The whole Value is replaced, type included: a key holding the int 5 that is set to "x" becomes
  // a string entry, and GetInt then returns 0 for it.
  if (it != values_.end()) it->second = std::move(value);
  else values_.emplace(std::string(key), std::move(value));
  dirty_ = true;
}

std::unique_ptr<Prefs> MakeMemoryPrefs() { return std::make_unique<MemoryPrefs>(); }

}  // namespace rt
