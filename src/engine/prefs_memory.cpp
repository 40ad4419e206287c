#include "engine/prefs_memory.h"

#include <cstring>
#include <utility>

#include "engine/services.h"

namespace rt {

bool MemoryPrefs::SameValue(const Value& a, const Value& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case Prefs::Entry::Type::Int: return a.i == b.i;
    case Prefs::Entry::Type::Float: return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
    case Prefs::Entry::Type::String: return a.s == b.s;
  }
  return false;
}

int32_t MemoryPrefs::GetInt(const std::string& key) const {
  const auto it = values_.find(key);
  return it != values_.end() && it->second.type == Entry::Type::Int ? it->second.i : 0;
}

void MemoryPrefs::SetInt(const std::string& key, int32_t value) {
  Value v;
  v.type = Entry::Type::Int;
  v.i = value;
  Store(key, std::move(v));
}

float MemoryPrefs::GetFloat(const std::string& key) const {
  const auto it = values_.find(key);
  return it != values_.end() && it->second.type == Entry::Type::Float ? it->second.f : 0.0f;
}

void MemoryPrefs::SetFloat(const std::string& key, float value) {
  Value v;
  v.type = Entry::Type::Float;
  v.f = value;
  Store(key, std::move(v));
}

std::string MemoryPrefs::GetString(const std::string& key) const {
  const auto it = values_.find(key);
  return it != values_.end() && it->second.type == Entry::Type::String ? it->second.s : std::string();
}

void MemoryPrefs::SetString(const std::string& key, const std::string& value) {
  Value v;
  v.type = Entry::Type::String;
  v.s = value;
  Store(key, std::move(v));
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

void MemoryPrefs::ReplaceValues(std::map<std::string, Value> values) {
  values_ = std::move(values);
  dirty_ = false;
}

void MemoryPrefs::Store(const std::string& key, Value value) {
  auto it = values_.find(key);
  if (it != values_.end() && SameValue(it->second, value)) return;  // unchanged: no write needed
  values_.insert_or_assign(key, std::move(value));
  dirty_ = true;
}

std::unique_ptr<Prefs> MakeMemoryPrefs() { return std::make_unique<MemoryPrefs>(); }

}  // namespace rt
