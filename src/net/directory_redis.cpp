/*
 * Runs the room directory as a set of Lua scripts: a public method flattens its arguments into
 * strings, Eval sends them with the script text, and the method turns the reply into a status or
 * record. A seat moves through two calls, since ReserveRandom or CreateAndReserve writes a token
 * with an expiry and ClaimSeat later spends it and raises the room's player count, while
 * ReleaseSeat drops it unspent. A host has to be published before a room can be made on it or
 * reserved at random, and its record lapses unless it is published again in time. The methods
 * share one Redis connection and its backoff state, which EnsureConnected and LoseConnection
 * manage below Eval. The position of each argument is a contract with the script that reads it, so
 * both sides have to change together.
 */
#include "net/directory_redis.h"

#include <hiredis/hiredis.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "net/clock.h"
#include "net/seat_token.h"

namespace net {

namespace {

// The wait after a first failure. LoseConnection doubles it on further failures, giving 200, 400,
// 800, 1600, 3200 and then 5000 ms, where the cap below holds it.
constexpr int64_t kFirstBackoffUs = 200'000;
constexpr int64_t kMaxBackoffUs = 5'000'000;
// The fields are seconds and microseconds, so this is half a second. Connecting blocks the calling
// thread, which makes this the longest pause the connect step should cause before a retry is put
// off.
constexpr timeval kConnectTimeout{0, 500'000};
// When a reply takes longer than this, hiredis reports an error and Eval drops the connection. The
// script may still have run in Redis, so a failed call does not prove that nothing changed.
constexpr timeval kCommandTimeout{0, 500'000};
// A used or expired token is kept this long beyond its expiry, so a late claim hears why.
constexpr uint32_t kTokenMemoryMs = 60'000;
// A created room whose creator never arrives is forgotten this long after its reservation.
constexpr uint32_t kUnclaimedRoomMs = 5'000;

// Shared by the scripts: the Redis server's clock in milliseconds.
#define QUORBIT_LUA_NOW            \
  "local t = redis.call('TIME')\n" \
  "local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)\n"

// Shared by the scripts: forgets a host that is gone and every room it held (a killed game
// server says nothing; its rooms must not stay in the directory for ever).
#define QUORBIT_LUA_FORGET_HOST                                                  \
  "local function forget_host(P, h)\n"                                           \
  "  for _, name in ipairs(redis.call('SMEMBERS', P .. 'hostrooms:' .. h)) do\n" \
  "    local f = redis.call('HMGET', P .. 'room:' .. name, 'endpoint', 'ver')\n" \
  "    if f[1] == h then\n"                                                      \
  "      redis.call('ZREM', P .. 'joinable:' .. f[2], name)\n"                   \
  "      redis.call('ZREM', P .. 'fresh:' .. f[2], name)\n"                      \
  "      redis.call('DEL', P .. 'room:' .. name, P .. 'res:' .. name)\n"         \
  "    end\n"                                                                    \
  "  end\n"                                                                      \
  "  redis.call('DEL', P .. 'hostrooms:' .. h)\n"                                \
  "  redis.call('ZREM', P .. 'hosts', h)\n"                                      \
  "  redis.call('SREM', P .. 'allhosts', h)\n"                                   \
  "end\n"

// ARGV: prefix, version, expected max, mode, token, ttl, pick, property count, key, value, ...,
// token memory, WebSocket player ('1': only rooms on hosts with that door). Returns {room,
// endpoint} or {} when nothing fits.
const char* kReserveRandom = QUORBIT_LUA_NOW R"lua(
local P, ver = ARGV[1], ARGV[2]
local emax, mode = tonumber(ARGV[3]), tonumber(ARGV[4])
local token, ttl, pick, n = ARGV[5], tonumber(ARGV[6]), tonumber(ARGV[7]), tonumber(ARGV[8])
local ws = ARGV[10 + 2 * n] == '1'
local idx = P .. 'joinable:' .. ver
local function fits(name)
  local r = P .. 'room:' .. name
  local f = redis.call('HMGET', r, 'endpoint', 'max', 'open', 'visible', 'players')
  if not f[1] then redis.call('ZREM', idx, name) return false end
  if ws and not string.find(f[1], ';ws=', 1, true) then return false end
  if redis.call('EXISTS', P .. 'host:' .. f[1]) == 0 then
    redis.call('ZREM', idx, name)
    redis.call('DEL', r, P .. 'res:' .. name)
    return false
  end
  if f[3] ~= '1' or f[4] ~= '1' then redis.call('ZREM', idx, name) return false end
  local max = tonumber(f[2])
  if emax ~= 0 and emax ~= max then return false end
  for i = 0, n - 1 do
    if redis.call('HGET', r, 'p:' .. ARGV[9 + 2 * i]) ~= ARGV[10 + 2 * i] then return false end
  end
  local players = tonumber(f[5])
  if players >= max then redis.call('ZREM', idx, name) return false end
  redis.call('ZREMRANGEBYSCORE', P .. 'res:' .. name, '-inf', now)
  return players + redis.call('ZCARD', P .. 'res:' .. name) < max
end
local function first(names)
  for _, nm in ipairs(names) do if fits(nm) then return nm end end
  return nil
end
local chosen
if mode == 1 then
  local cur = redis.call('GET', P .. 'cursor') or '0'
  chosen = first(redis.call('ZRANGEBYSCORE', idx, '(' .. cur, '+inf', 'LIMIT', 0, 512))
  if not chosen then chosen = first(redis.call('ZRANGEBYSCORE', idx, '-inf', cur, 'LIMIT', 0, 512)) end
  if chosen then redis.call('SET', P .. 'cursor', redis.call('ZSCORE', idx, chosen)) end
elseif mode == 2 then
  local all = {}
  for _, nm in ipairs(redis.call('ZRANGE', idx, 0, 511)) do
    if fits(nm) then all[#all + 1] = nm end
    if #all >= 64 then break end
  end
  if #all > 0 then chosen = all[(pick % #all) + 1] end
else
  chosen = first(redis.call('ZRANGE', idx, 0, 511))
end
if not chosen then return {} end
local ep = redis.call('HGET', P .. 'room:' .. chosen, 'endpoint')
redis.call('ZADD', P .. 'res:' .. chosen, now + ttl, token)
redis.call('PEXPIRE', P .. 'res:' .. chosen, ttl)
local tk = P .. 'tok:' .. token
redis.call('HSET', tk, 'room', chosen, 'endpoint', ep, 'ver', ver, 'exp', now + ttl, 'used', '0')
redis.call('PEXPIRE', tk, ttl + tonumber(ARGV[9 + 2 * n]))
return {chosen, ep}
)lua";

// Join-or-create in one step. ARGV: prefix, name, version, max, open, visible, options, token,
// ttl, token memory, unclaimed grace, lobby property count, key, value, ..., WebSocket player
// ('1': the room found and the host chosen must have that door). Returns {'joined',
// room, endpoint} (a seat in an open room of this kind, its creator perhaps still on the way),
// {'ok', endpoint} (made), {'taken'} or {'nohost'}. Rooms whose creator is not in yet wait in
// 'fresh:<version>': random joins do not see them, creates do.
const char* kCreate = QUORBIT_LUA_NOW QUORBIT_LUA_FORGET_HOST R"lua(
local P, name, ver = ARGV[1], ARGV[2], ARGV[3]
local token, ttl = ARGV[8], tonumber(ARGV[9])
local n, max = tonumber(ARGV[12]), tonumber(ARGV[4])
local ws = ARGV[13 + 2 * n] == '1'
local function reachable(ep) return not ws or string.find(ep, ';ws=', 1, true) ~= nil end
local function reserve(room, ep)
  redis.call('ZADD', P .. 'res:' .. room, now + ttl, token)
  redis.call('PEXPIRE', P .. 'res:' .. room, ttl)
  local tk = P .. 'tok:' .. token
  redis.call('HSET', tk, 'room', room, 'endpoint', ep, 'ver', ver, 'exp', now + ttl, 'used', '0')
  redis.call('PEXPIRE', tk, ttl + tonumber(ARGV[10]))
end
if ARGV[5] == '1' and ARGV[6] == '1' and n > 0 then
  for _, idx in ipairs({P .. 'joinable:' .. ver, P .. 'fresh:' .. ver}) do
    for _, nm in ipairs(redis.call('ZRANGE', idx, 0, 63)) do
      local rk = P .. 'room:' .. nm
      local f = redis.call('HMGET', rk, 'endpoint', 'max', 'open', 'visible', 'players')
      local fits = f[1] ~= false and reachable(f[1]) and redis.call('HGET', P .. 'host:' .. f[1], 'draining') == '0' and
                   tonumber(f[2]) == max and f[3] == '1' and f[4] == '1'
      if not f[1] then redis.call('ZREM', idx, nm) end
      for i = 0, n - 1 do
        if fits and redis.call('HGET', rk, 'p:' .. ARGV[13 + 2 * i]) ~= ARGV[14 + 2 * i] then fits = false end
      end
      if fits then
        redis.call('ZREMRANGEBYSCORE', P .. 'res:' .. nm, '-inf', now)
        local players = tonumber(f[5])
        local seats = players + redis.call('ZCARD', P .. 'res:' .. nm)
        if seats > 0 and seats < max then
          -- A room still waiting for its creator lives as long as the newest seat held in it.
          if players == 0 then
            redis.call('PEXPIRE', rk, ttl + tonumber(ARGV[11]))
            redis.call('PEXPIRE', P .. 'fresh:' .. ver, ttl + tonumber(ARGV[11]))
          end
          reserve(nm, f[1])
          return {'joined', nm, f[1]}
        end
      end
    end
  end
end
local r = P .. 'room:' .. name
if redis.call('EXISTS', r) == 1 then return {'taken'} end
local ep
for _, h in ipairs(redis.call('ZRANGE', P .. 'hosts', 0, -1)) do
  local d = redis.call('HGET', P .. 'host:' .. h, 'draining')
  if not d then forget_host(P, h)
  elseif d == '0' and reachable(h) then ep = h break end
end
if not ep then return {'nohost'} end
local serial = redis.call('INCR', P .. 'serial')
redis.call('HSET', r, 'endpoint', ep, 'ver', ver, 'max', ARGV[4], 'open', ARGV[5], 'visible', ARGV[6],
           'opts', ARGV[7], 'serial', serial, 'players', 0)
for i = 0, n - 1 do redis.call('HSET', r, 'p:' .. ARGV[13 + 2 * i], ARGV[14 + 2 * i]) end
redis.call('PEXPIRE', r, ttl + tonumber(ARGV[11]))
redis.call('SADD', P .. 'hostrooms:' .. ep, name)
redis.call('ZINCRBY', P .. 'hosts', 1, ep)
if ARGV[5] == '1' and ARGV[6] == '1' and n > 0 then
  -- The index lives as long as its newest room can wait for its creator.
  redis.call('ZADD', P .. 'fresh:' .. ver, serial, name)
  redis.call('PEXPIRE', P .. 'fresh:' .. ver, ttl + tonumber(ARGV[11]))
end
reserve(name, ep)
return {'ok', ep}
)lua";

// ARGV: prefix, token, room, endpoint, version. Returns {'ok', max, open, visible, serial,
// options, players, claims admitted} or {cause}.
const char* kClaim = QUORBIT_LUA_NOW R"lua(
local P, token = ARGV[1], ARGV[2]
local tk = P .. 'tok:' .. token
local f = redis.call('HMGET', tk, 'room', 'endpoint', 'ver', 'exp', 'used')
if not f[1] then return {'unknown'} end
if f[5] == '1' then return {'used'} end
if f[1] ~= ARGV[3] or f[2] ~= ARGV[4] then return {'foreign'} end
if f[3] ~= ARGV[5] then return {'version'} end
if now >= tonumber(f[4]) then return {'expired'} end
redis.call('HSET', tk, 'used', '1')
local name = f[1]
redis.call('ZREM', P .. 'res:' .. name, token)
local r = P .. 'room:' .. name
local g = redis.call('HMGET', r, 'max', 'players', 'open', 'visible', 'serial', 'opts', 'ver')
if not g[1] then return {'expired'} end
local max, players = tonumber(g[1]), tonumber(g[2])
if players >= max then return {'full'} end
players = players + 1
redis.call('HSET', r, 'players', players)
local claims = redis.call('HINCRBY', r, 'claims', 1)
redis.call('PERSIST', r)
redis.call('ZREM', P .. 'fresh:' .. g[7], name)
local idx = P .. 'joinable:' .. g[7]
if players < max and g[3] == '1' and g[4] == '1' then redis.call('ZADD', idx, g[5], name)
else redis.call('ZREM', idx, name) end
redis.call('PEXPIRE', idx, 86400000)
return {'ok', g[1], g[3], g[4], g[5], g[6], tostring(players), tostring(claims)}
)lua";

// ARGV: prefix, name, endpoint, version, max, open, visible, options, serial, players, lobby
// property count, key, value, ..., claims the host acted on. Returns 1, or 0 when another host
// holds the name.
const char* kPublishRoom = R"lua(
local P, name, ep, ver = ARGV[1], ARGV[2], ARGV[3], ARGV[4]
local r = P .. 'room:' .. name
local cur = redis.call('HGET', r, 'endpoint')
if cur and cur ~= ep then return 0 end
local max, players, serial = tonumber(ARGV[5]), tonumber(ARGV[10]), tonumber(ARGV[9])
local n = tonumber(ARGV[11])
-- Claims admitted here that the host had not acted on when it counted stay counted.
local seen = tonumber(ARGV[12 + 2 * n])
local known = tonumber(redis.call('HGET', r, 'claims') or seen)
if known > seen then players = players + known - seen end
redis.call('HSET', r, 'endpoint', ep, 'ver', ver, 'max', ARGV[5], 'open', ARGV[6], 'visible', ARGV[7],
           'opts', ARGV[8], 'serial', ARGV[9], 'players', players, 'claims', math.max(known, seen))
for i = 0, n - 1 do redis.call('HSET', r, 'p:' .. ARGV[12 + 2 * i], ARGV[13 + 2 * i]) end
redis.call('PERSIST', r)
redis.call('SADD', P .. 'hostrooms:' .. ep, name)
local idx = P .. 'joinable:' .. ver
if players > 0 and players < max and ARGV[6] == '1' and ARGV[7] == '1' then redis.call('ZADD', idx, serial, name)
else redis.call('ZREM', idx, name) end
redis.call('PEXPIRE', idx, 86400000)
if not cur then
  if redis.call('ZSCORE', P .. 'hosts', ep) then redis.call('ZINCRBY', P .. 'hosts', 1, ep) end
  if tonumber(redis.call('GET', P .. 'serial') or '0') < serial then redis.call('SET', P .. 'serial', serial) end
end
return 1
)lua";

// ARGV: prefix, endpoint, name, grace. A room that still has seats reserved stays (empty,
// unlisted) until they are claimed or expire: its game host makes it again for them.
const char* kRemoveRoom = QUORBIT_LUA_NOW R"lua(
local P, ep, name = ARGV[1], ARGV[2], ARGV[3]
local r = P .. 'room:' .. name
local f = redis.call('HMGET', r, 'endpoint', 'ver')
if f[1] ~= ep then return 0 end
redis.call('ZREM', P .. 'joinable:' .. f[2], name)
local res = P .. 'res:' .. name
redis.call('ZREMRANGEBYSCORE', res, '-inf', now)
local last = redis.call('ZRANGE', res, -1, -1, 'WITHSCORES')
if #last > 0 then
  redis.call('HSET', r, 'players', 0)
  redis.call('PEXPIREAT', r, tonumber(last[2]) + tonumber(ARGV[4]))
  return 1
end
redis.call('DEL', r, res)
redis.call('ZREM', P .. 'fresh:' .. f[2], name)
redis.call('SREM', P .. 'hostrooms:' .. ep, name)
if redis.call('ZSCORE', P .. 'hosts', ep) then redis.call('ZINCRBY', P .. 'hosts', -1, ep) end
return 1
)lua";

// ARGV: prefix, token. An unclaimed reservation goes; so does a room made for it that nobody
// entered and nobody else holds a seat in.
const char* kRelease = QUORBIT_LUA_NOW R"lua(
local P = ARGV[1]
local tk = P .. 'tok:' .. ARGV[2]
local f = redis.call('HMGET', tk, 'room', 'endpoint', 'ver', 'used')
if not f[1] or f[4] == '1' then return 0 end
redis.call('DEL', tk)
local name, ep = f[1], f[2]
local res = P .. 'res:' .. name
redis.call('ZREM', res, ARGV[2])
redis.call('ZREMRANGEBYSCORE', res, '-inf', now)
local r = P .. 'room:' .. name
if redis.call('ZCARD', res) == 0 and tonumber(redis.call('HGET', r, 'players') or '0') == 0 then
  redis.call('DEL', r, res)
  redis.call('ZREM', P .. 'joinable:' .. f[3], name)
  if redis.call('SREM', P .. 'hostrooms:' .. ep, name) == 1 and redis.call('ZSCORE', P .. 'hosts', ep) then
    redis.call('ZINCRBY', P .. 'hosts', -1, ep)
  end
end
return 1
)lua";

// ARGV: prefix, endpoint, rooms, clients, draining, ttl. The host's load is counted afresh from
// the rooms the directory holds for it (names whose room has gone leave its set), and every key
// the host keeps alive gets an expiry, so nothing a flood made outlives it.
const char* kPublishHost = QUORBIT_LUA_FORGET_HOST R"lua(
local P, ep = ARGV[1], ARGV[2]
redis.call('SADD', P .. 'allhosts', ep)
for _, other in ipairs(redis.call('SMEMBERS', P .. 'allhosts')) do
  if other ~= ep and redis.call('EXISTS', P .. 'host:' .. other) == 0 then forget_host(P, other) end
end
local h = P .. 'host:' .. ep
redis.call('HSET', h, 'rooms', ARGV[3], 'clients', ARGV[4], 'draining', ARGV[5])
redis.call('PEXPIRE', h, ARGV[6])
local hr = P .. 'hostrooms:' .. ep
for _, name in ipairs(redis.call('SMEMBERS', hr)) do
  if redis.call('EXISTS', P .. 'room:' .. name) == 0 then
    redis.call('SREM', hr, name)
    redis.call('DEL', P .. 'res:' .. name)
  end
end
local held = tonumber(ARGV[6]) * 10
redis.call('PEXPIRE', hr, held)
if ARGV[5] == '1' then redis.call('ZREM', P .. 'hosts', ep)
else redis.call('ZADD', P .. 'hosts', redis.call('SCARD', hr), ep) end
-- Shared keys live as long as some host beats.
for _, k in ipairs({'hosts', 'allhosts', 'serial', 'cursor'}) do redis.call('PEXPIRE', P .. k, 86400000) end
return 1
)lua";

// ARGV: prefix, endpoint. The host stops: it and its rooms leave the directory.
const char* kRemoveHost = QUORBIT_LUA_FORGET_HOST R"lua(
redis.call('DEL', ARGV[1] .. 'host:' .. ARGV[2])
forget_host(ARGV[1], ARGV[2])
return 1
)lua";

#undef QUORBIT_LUA_NOW
#undef QUORBIT_LUA_FORGET_HOST

// The scripts compare these fields as strings, such as open == '1' or draining == '0', so another
// spelling like "true" would match neither.
std::string Flag(bool b) { return b ? "1" : "0"; }

// Stores a room's options in the same encoding as a client's create message, so ClaimSeat can read
// them back with DecodeClientMessage. Claims take just the properties and lobby keys from it; the
// limit and the two flags come from their own hash fields, which the scripts can read.
std::string EncodeOptions(const RoomRecord& r) {
  CreateRoom c;
  c.maxPlayers = r.maxPlayers;
  c.visible = r.visible;
  c.open = r.open;
  c.properties = r.properties;
  c.lobbyKeys = r.lobbyKeys;
  std::vector<uint8_t> bytes;
  // The options came from a CreateRoom that decoded, so they encode; none reads back as no properties.
  if (!Encode(ClientMessage(c), bytes)) return {};
  // The encoded bytes may include zeros. They survive because the string keeps its length and Eval
  // passes explicit lengths to Redis.
  return std::string(bytes.begin(), bytes.end());
}

// The lobby-listed properties that have values: what random joins match on.
void AppendLobbyPairs(const rt::RoomProperties& props, const std::vector<std::string>& keys,
                      std::vector<std::string>& args) {
  // Collected first because the count has to go out ahead of the pairs. With keys map, mode, map
  // and properties map=a, size=3, the output is "1", "map", "a": mode has no value, the second map
  // is a repeat and size is not listed.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& k : keys) {
    const auto it = std::find_if(props.begin(), props.end(), [&](const auto& p) { return p.first == k; });
    if (it != props.end() && std::none_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == k; }))
      pairs.push_back(*it);
  }
  // The scripts find whatever follows the pairs from this count. In kCreate the count is ARGV[12],
  // so with 2 pairs they fill 13 to 16 and the WebSocket flag is at 13 + 2 * 2 = 17. A wrong count
  // would shift the later arguments.
  args.push_back(std::to_string(pairs.size()));
  for (auto& [k, v] : pairs) {
    args.push_back(k);
    args.push_back(v);
  }
}

// Copies the text out, so the result outlives the reply. A null, nil or integer reply gives an
// empty string. The length comes from the reply rather than from a terminator, which the binary
// options field needs.
std::string Str(const redisReply* r) {
  if (!r || (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS)) return {};
  return std::string(r->str, r->len);
}

// Reads leading decimal digits and falls back to 0. Empty text, text that starts with another
// character and a number too large for 64 bits leave v at 0, while "12x" gives 12.
uint64_t Number(const std::string& s) {
  uint64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// hiredis hands the caller ownership of a reply. Holding it in a Reply frees it on the early
// returns in the methods below as well.
struct ReplyFree {
  void operator()(redisReply* r) const {
    if (r) freeReplyObject(r);
  }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

}  // namespace

// Used in log lines and in describe(). It is built from the address alone, so credentials cannot
// appear in it.
std::string RedisAddress::text() const {
  return socketPath.empty() ? "redis://" + host + ":" + std::to_string(port) : "unix:" + socketPath;
}

std::optional<RedisAddress> ParseRedisAddress(const std::string& url, std::string& error) {
  RedisAddress a;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // does not scan the rest of the string.
  if (url.rfind("unix:", 0) == 0) {
    a.socketPath = url.substr(5);
    if (a.socketPath.empty()) {
      error = "the unix: directory address needs a socket path";
      return std::nullopt;
    }
    return a;
  }
  if (url.rfind("redis://", 0) == 0) {
    const std::string rest = url.substr(8);
    const size_t colon = rest.rfind(':');
    a.host = colon == std::string::npos ? rest : rest.substr(0, colon);
    if (colon != std::string::npos) {
      const std::string port = rest.substr(colon + 1);
      unsigned long v = 0;
      const auto r = std::from_chars(port.data(), port.data() + port.size(), v);
      // Three kinds of bad port are caught: no digits or a number too large to parse, trailing
      // text as in "6379x", and a value out of range. The range test has to come before the cast
      // below, where 70000 would quietly become 4464.
      if (r.ec != std::errc() || r.ptr != port.data() + port.size() || v == 0 || v > 65535) {
        error = "the directory port must be 1..65535";
        return std::nullopt;
      }
      a.port = static_cast<uint16_t>(v);
    }
    if (a.host.empty()) {
      error = "the redis:// directory address needs a host";
      return std::nullopt;
    }
    return a;
  }
  error = "the directory must be redis://HOST:PORT or unix:PATH";
  return std::nullopt;
}

// Checks the file's permissions before reading its contents, then takes it line by line. One
// unrecognised line fails the whole file, so a misspelt key is reported rather than ignored.
std::optional<RedisCredentials> ReadRedisCredentials(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot read the directory credentials file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // S_IRWXO covers read, write and execute for users outside the owner and group. Mode 0640 leaves
  // no bit set here and passes; 0644 leaves 4 and is refused.
  if ((st.st_mode & S_IRWXO) != 0) {
    error = "the directory credentials file " + path + " may be read by anyone; make it mode 0600 or 0640";
    return std::nullopt;
  }
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the directory credentials file " + path;
    return std::nullopt;
  }
  RedisCredentials c;
  bool password = false;
  std::string line;
  while (std::getline(in, line)) {
    // A file with Windows line endings leaves a carriage return on the line. Without this it would
    // become part of the password and the login would fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Values are taken exactly as written after the first '=', so spaces, '#' and further '='
    // signs belong to them. When a key is repeated, the later line wins.
    if (line.rfind("user=", 0) == 0) {
      c.user = line.substr(5);
    } else if (line.rfind("password=", 0) == 0) {
      c.password = line.substr(9);
      password = true;
    } else {
      // The line may hold the secret: say where, not what.
      error = "the directory credentials file " + path + " holds a line that is neither user= nor password=";
      return std::nullopt;
    }
  }
  // A line reading just "password=" counts as no password. A missing user is accepted, and
  // EnsureConnected then sends AUTH with the password alone.
  if (!password || c.password.empty()) {
    error = "the directory credentials file " + path + " has no password= line";
    return std::nullopt;
  }
  return c;
}

RedisDirectory::RedisDirectory(RedisAddress address, LogFn log, std::string prefix,
                               std::optional<RedisCredentials> credentials)
    : address_(std::move(address)),
      log_(std::move(log)),
      prefix_(std::move(prefix)),
      credentials_(std::move(credentials)) {}

// ctx_ is null when no connection was made or the last one was lost, so there may be nothing to
// close.
RedisDirectory::~RedisDirectory() {
  if (ctx_) redisFree(ctx_);
}

// Calling an empty std::function throws, so without a log callback the line goes to stderr
// instead.
void RedisDirectory::Log(const std::string& line) const {
  if (log_) log_(line);
  else std::fprintf(stderr, "directory: %s\n", line.c_str());
}

// Gives Eval a usable connection or says no. It makes at most one attempt per call, and a failed
// attempt goes through LoseConnection, which sets when the next may start.
bool RedisDirectory::EnsureConnected() {
  // A held context is taken as good without a ping. A connection that has died is noticed when the
  // next command on it fails.
  if (ctx_) return true;
  const int64_t now = NowMicros();
  // During the backoff the call fails at once. Otherwise each operation in an outage could block
  // its thread for the full connect timeout.
  if (now < nextAttemptUs_) return false;
  redisContext* c = address_.socketPath.empty()
                        ? redisConnectWithTimeout(address_.host.c_str(), address_.port, kConnectTimeout)
                        : redisConnectUnixWithTimeout(address_.socketPath.c_str(), kConnectTimeout);
  // hiredis can return null, or a context that carries an error. The second kind still has to be
  // freed.
  if (!c || c->err) {
    // The message lives inside the context, so it is copied before the context is freed.
    const std::string why = c ? c->errstr : "out of memory";
    if (c) redisFree(c);
    LoseConnection(why);
    return false;
  }
  // Set before AUTH, so a server that accepts the connection but does not answer cannot hold the
  // login for longer than a normal command.
  redisSetTimeout(c, kCommandTimeout);
  if (credentials_) {
    // Builds "AUTH password" for the default user or "AUTH user password" for a named one. Lengths
    // travel beside the pointers, so spaces in a value do not split it.
    std::vector<const char*> argv{"AUTH"};
    std::vector<size_t> lens{4};
    if (!credentials_->user.empty()) {
      argv.push_back(credentials_->user.data());
      lens.push_back(credentials_->user.size());
    }
    argv.push_back(credentials_->password.data());
    lens.push_back(credentials_->password.size());
    Reply auth(static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data())));
    // Refused credentials are handled like a lost connection and retried with the same backoff, so
    // a password corrected on the server is picked up without a restart.
    if (!auth || auth->type == REDIS_REPLY_ERROR) {
      // Redis's own words name the cause (wrong password, no such user); they never echo the secret.
      const std::string why = auth ? "its credentials were refused: " + std::string(auth->str, auth->len)
                                   : std::string(c->errstr[0] ? c->errstr : "connection lost");
      // ctx_ is not set yet, so LoseConnection would not free this context; it has to be done
      // here.
      redisFree(c);
      LoseConnection(why);
      return false;
    }
  }
  // Stored only after the login has passed, so a non-null ctx_ means the connection is ready for
  // scripts.
  ctx_ = c;
  // Counts successful connections. A caller that remembers the number from connectionEpoch() can
  // tell that the connection was replaced in between.
  ++epoch_;
  backoffUs_ = 0;
  // A first attempt that succeeds stays silent, with epoch_ at 1 and no outage reported. After a
  // failure or a lost connection, this line closes the outage that LoseConnection announced.
  if (reportedDown_ || epoch_ > 1) Log("room directory " + address_.text() + " reachable again");
  reportedDown_ = false;
  return true;
}

// Single place for a failed connect and for a connection that breaks later. It drops the context,
// lengthens the backoff and reports the outage once. `why` must not point into ctx_, which is
// freed first; the callers pass a string of their own.
void RedisDirectory::LoseConnection(const std::string& why) {
  if (ctx_) {
    redisFree(ctx_);
    ctx_ = nullptr;
  }
  backoffUs_ = backoffUs_ == 0 ? kFirstBackoffUs : std::min(kMaxBackoffUs, backoffUs_ * 2);
  // The wait is counted from the end of the failed attempt, so time spent in a timeout does not
  // use it up.
  nextAttemptUs_ = NowMicros() + backoffUs_;
  // Repeated failures in one outage stay quiet until EnsureConnected succeeds and clears the flag.
  if (!reportedDown_)
    Log("room directory " + address_.text() + " unreachable (" + why + "); retrying with backoff up to " +
        std::to_string(kMaxBackoffUs / 1000) + " ms");
  reportedDown_ = true;
}

// Sends one script and returns its reply, which the caller then owns. Null covers an unreachable
// server, a lost connection and a script error alike, so callers cannot tell these apart from the
// result.
redisReply* RedisDirectory::Eval(const char* script, const std::vector<std::string>& args) {
  if (!EnsureConnected()) return nullptr;
  // The "0" tells Redis that no keys are passed, so the values that follow all arrive in ARGV. The
  // scripts build key names from ARGV[1], which is why the prefix leads every argument list.
  std::vector<const char*> argv{"EVAL", script, "0"};
  std::vector<size_t> lens{4, std::char_traits<char>::length(script), 1};
  // These pointers refer to the strings in `args`, which has to stay unchanged until the command
  // returns.
  for (const auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  const int64_t start = NowMicros();
  auto* reply = static_cast<redisReply*>(redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()));
  // Measures the command alone, without the time to connect. It is also updated when the command
  // fails, and a timeout then shows up as a long round trip.
  lastRttUs_ = NowMicros() - start;
  // After a null reply the hiredis context cannot be used again. The command is not resent,
  // because the script may already have taken effect before the reply was lost.
  if (!reply) {
    LoseConnection(ctx_->errstr[0] ? ctx_->errstr : "connection lost");
    return nullptr;
  }
  if (reply->type == REDIS_REPLY_ERROR) {
    // A script error is our fault, not the network's: say it, keep the connection.
    Log("room directory script failed: " + std::string(reply->str, reply->len));
    freeReplyObject(reply);
    return nullptr;
  }
  return reply;
}

// Looks for an existing room with a free seat and holds one under `token`. Seats held by others
// count as taken: a room with max 4, 2 players and 2 live reservations does not fit. Nothing is
// created when no room fits.
ReserveResult RedisDirectory::ReserveRandom(const std::string& appVersion, const JoinRandom& request,
                                            const SeatToken& token, uint64_t pick, bool webSocket) {
  // The order follows ARGV in kReserveRandom. `pick` matters in mode 2, where it selects among the
  // fitting rooms; Lua numbers are doubles, exact up to 2^53, so the remainder keeps a large
  // 64-bit value from being rounded.
  std::vector<std::string> args{prefix_,
                                appVersion,
                                std::to_string(request.expectedMaxPlayers),
                                std::to_string(request.mode),
                                StoredTokenKey(token),
                                std::to_string(reservationMs()),
                                std::to_string(pick % 1'000'000'007ull),
                                std::to_string(request.expected.size())};
  // Pairs start at ARGV[9], so with one pair the token memory is at 11 and the WebSocket flag at
  // 12. Values are compared as exact strings with a room's 'p:' fields, which are written just for
  // lobby-listed properties.
  for (const auto& [k, v] : request.expected) {
    args.push_back(k);
    args.push_back(v);
  }
  args.push_back(std::to_string(kTokenMemoryMs));
  args.push_back(Flag(webSocket));
  Reply r(Eval(kReserveRandom, args));
  if (!r || r->type != REDIS_REPLY_ARRAY) return {DirectoryStatus::Unavailable, {}};
  // The script returns an empty table when no room fits, which arrives as an array without
  // elements. That is a normal answer, unlike the failure above.
  if (r->elements < 2) return {DirectoryStatus::NoMatch, {}};
  return {DirectoryStatus::Ok, {Str(r->element[0]), Str(r->element[1]), token}};
}

// Joins a matching room if one has a seat, otherwise makes a room called `name` on the first
// usable host, in order of fewest rooms. The search comes before the name check, so a taken name
// is reported only when no match was found. A closed or hidden room, or one without lobby pairs,
// skips the search.
ReserveResult RedisDirectory::CreateAndReserve(const std::string& name, const std::string& appVersion,
                                               const CreateRoom& options, uint8_t maxPlayers, const SeatToken& token,
                                               bool webSocket) {
  // A temporary record that exists to feed EncodeOptions. It takes the `maxPlayers` argument
  // rather than the limit in `options`, so the encoded copy agrees with the limit the script
  // stores.
  RoomRecord rec;
  rec.maxPlayers = maxPlayers;
  rec.open = options.open;
  rec.visible = options.visible;
  rec.properties = options.properties;
  rec.lobbyKeys = options.lobbyKeys;
  // The two times at the end extend the reservation time differently. With a reservation of 10000
  // ms, the token is remembered for 70000 ms and a room nobody has entered lasts 15000 ms.
  std::vector<std::string> args{prefix_,
                                name,
                                appVersion,
                                std::to_string(maxPlayers),
                                Flag(options.open),
                                Flag(options.visible),
                                EncodeOptions(rec),
                                StoredTokenKey(token),
                                std::to_string(reservationMs()),
                                std::to_string(kTokenMemoryMs),
                                std::to_string(kUnclaimedRoomMs)};
  AppendLobbyPairs(options.properties, options.lobbyKeys, args);
  args.push_back(Flag(webSocket));
  Reply r(Eval(kCreate, args));
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 1) return {DirectoryStatus::Unavailable, {}};
  const std::string status = Str(r->element[0]);
  if (status == "taken") return {DirectoryStatus::NameTaken, {}};
  // The room joined here is usually not the one asked for, so the name has to be taken from the
  // reply. Callers must go by the returned name, not by the one they passed in.
  if (status == "joined" && r->elements >= 3)
    return {DirectoryStatus::Ok, {Str(r->element[1]), Str(r->element[2]), token}};
  // An answer that is not understood ends up here too and is reported as no host.
  if (status != "ok" || r->elements < 2) return {DirectoryStatus::NoHost, {}};
  return {DirectoryStatus::Ok, {name, Str(r->element[1]), token}};
}

// Spends a token at the game host. The script tests for unknown, used, wrong room or host, wrong
// version and expiry in that order, and none of these refusals spends the token. It is marked used
// before the room's size is checked, so after RoomFull a second claim with it gets Used.
ClaimResult RedisDirectory::ClaimSeat(const SeatToken& token, const std::string& roomName, const std::string& endpoint,
                                      const std::string& appVersion) {
  Reply r(Eval(kClaim, {prefix_, StoredTokenKey(token), roomName, endpoint, appVersion}));
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 1) return {SeatRefusal::DirectoryUnavailable, {}};
  const std::string status = Str(r->element[0]);
  if (status == "unknown") return {SeatRefusal::Unknown, {}};
  if (status == "used") return {SeatRefusal::Used, {}};
  if (status == "foreign") return {SeatRefusal::Foreign, {}};
  if (status == "version") return {SeatRefusal::WrongVersion, {}};
  if (status == "expired") return {SeatRefusal::Expired, {}};
  if (status == "full") return {SeatRefusal::RoomFull, {}};
  // Seven elements are needed because the player count sits at index 6. The claim count at index 7
  // is treated as optional below.
  if (status != "ok" || r->elements < 7) return {SeatRefusal::DirectoryUnavailable, {}};
  ClaimResult out;
  RoomRecord& room = out.room;
  // These three can come from the arguments because the script has already matched them against
  // the token.
  room.name = roomName;
  room.endpoint = endpoint;
  room.appVersion = appVersion;
  // Clamped before narrowing to 8 bits, where 256 would otherwise turn into 0.
  room.maxPlayers = static_cast<uint8_t>(std::min<uint64_t>(255, Number(Str(r->element[1]))));
  room.open = Str(r->element[2]) == "1";
  room.visible = Str(r->element[3]) == "1";
  room.serial = Number(Str(r->element[4]));
  const std::string opts = Str(r->element[5]);
  const auto decoded = DecodeClientMessage(reinterpret_cast<const uint8_t*>(opts.data()), opts.size());
  // Options that are empty, do not decode or hold another kind of message leave the properties
  // empty. The claim still succeeds, since the seat has already been taken in Redis.
  if (const auto* c = decoded ? std::get_if<CreateRoom>(&*decoded) : nullptr) {
    room.properties = c->properties;
    room.lobbyKeys = c->lobbyKeys;
  }
  // This count already includes the player being admitted, because the script raises it before
  // replying.
  room.players = Number(Str(r->element[6]));
  // A running number of claims admitted to this room. It comes back through PublishRoom, which
  // uses it to tell which arrivals the host's own count covers.
  room.claims = r->elements > 7 ? Number(Str(r->element[7])) : 0;
  return out;
}

// True means that Redis ran the script, also when the token was unknown or already claimed and
// nothing was removed. A claimed seat cannot be given back this way.
bool RedisDirectory::ReleaseSeat(const SeatToken& token) {
  Reply r(Eval(kRelease, {prefix_, StoredTokenKey(token)}));
  return r != nullptr;
}

// The heartbeat of a game host, to be repeated within `ttlMs`. Once the record lapses,
// reservations skip the host's rooms, and a create or another host's heartbeat clears them away.
// Its room set gets ten times as long, 30000 ms for a ttl of 3000, so the rooms can still be found
// for that. A draining host gets no new rooms, but random joins may still enter its existing ones.
bool RedisDirectory::PublishHost(const HostLoad& load, uint32_t ttlMs) {
  Reply r(Eval(kPublishHost, {prefix_, load.endpoint, std::to_string(load.rooms), std::to_string(load.clients),
                              Flag(load.draining), std::to_string(ttlMs)}));
  return r != nullptr;
}

// Writes the host's current view of a room, creating the entry if needed, and lists it for random
// joins only while it is open, visible, not full and has at least one player. True says the script
// ran; the script leaves the entry alone when another host holds the name.
bool RedisDirectory::PublishRoom(const RoomRecord& room) {
  std::vector<std::string> args{prefix_,
                                room.name,
                                room.endpoint,
                                room.appVersion,
                                std::to_string(room.maxPlayers),
                                Flag(room.open),
                                Flag(room.visible),
                                EncodeOptions(room),
                                std::to_string(room.serial),
                                std::to_string(room.players)};
  AppendLobbyPairs(room.properties, room.lobbyKeys, args);
  // Keeps a publish that crosses a claim from losing a player. If the host counted 3 players after
  // acting on claim 4 and Redis has admitted claim 5, the script stores 3 + 5 - 4 = 4 players.
  args.push_back(std::to_string(room.claims));
  Reply r(Eval(kPublishRoom, args));
  return r != nullptr;
}

// Does nothing when the room belongs to a different endpoint, so a host cannot delete a room that
// another one holds.
bool RedisDirectory::RemoveRoom(const std::string& endpoint, const std::string& name) {
  // The constant serves here as the grace after the last held seat: if that seat expires at 100000
  // ms on the server's clock, the emptied room goes at 105000. With no seat held, the room is
  // deleted at once.
  Reply r(Eval(kRemoveRoom, {prefix_, endpoint, name, std::to_string(kUnclaimedRoomMs)}));
  return r != nullptr;
}

// For an orderly stop, so the rooms leave at once instead of lingering until the heartbeat
// expires. Rooms in the host's set that are now stored under another endpoint are left alone.
bool RedisDirectory::RemoveHost(const std::string& endpoint) {
  Reply r(Eval(kRemoveHost, {prefix_, endpoint}));
  return r != nullptr;
}

}  // namespace net
