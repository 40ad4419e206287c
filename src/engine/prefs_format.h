#pragma once
// The text format of the preferences file. A header line with the format version, one line per
// entry (type, escaped key, value), and a last line with the entry count and a CRC-32 over
// everything before it, so truncation, NUL blocks and garbage are told apart from a good file.
//
//   quorbit-prefs 1
//   i<TAB>Level<TAB>12
//   f<TAB>SoundSlider<TAB>3f800000          (IEEE-754 bits in hex: bit-exact round trip)
//   s<TAB>NamePlayer<TAB>Ana\tMar\\ia\n     (\\ \t \n \r and \xHH for other control bytes)
//   end<TAB>3<TAB>1a2b3c4d
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs_memory.h"

namespace rt::prefs_format {

/// The values of a store, sorted by key.
using Values = MemoryPrefs::Values;

/// The whole file for these values.
[[nodiscard]] std::string Serialize(const Values& values);

/// The outcome of reading a file: the values, or why the text is not a complete good file.
struct ParseResult {
  std::optional<Values> values;  ///< set when the text is a complete, intact file
  std::string error;             ///< a short reason otherwise
};

/// Reads a file's text; anything but a complete, intact file of this version is an error.
[[nodiscard]] ParseResult Parse(std::string_view text);

/// CRC-32 (IEEE 802.3, as zlib computes it) of `data`.
[[nodiscard]] uint32_t Crc32(std::string_view data);

/// Escapes a key or string value so it holds no tab, newline or other control byte.
[[nodiscard]] std::string Escape(std::string_view raw);
/// Reverses Escape; nullopt on a malformed escape.
[[nodiscard]] std::optional<std::string> Unescape(std::string_view escaped);

}  // namespace rt::prefs_format
