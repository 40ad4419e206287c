#pragma once
// The few datagrams a load peer sitting in its room exchanges, written and read directly in
// ENet's wire format. ENet connects each peer and takes it into its room; from then on the load
// generator streams for thousands of peers from one socket, many datagrams to a system call
// (sendmmsg/recvmmsg), with no library pass over every peer per call.
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchload {

/// What a connected ENet peer's datagrams carry, taken once from the library's peer; the
/// library does not send for the peer after that.
struct WireLink {
  sockaddr_in to{};
  uint16_t headerPeerId = 0;             // the server's slot for us, with the session bits
  uint16_t slot = 0;                     // our slot for the server: the peer id its datagrams carry
  std::array<uint16_t, 3> reliable{};    // per channel: the last reliable sequence number sent
  std::array<uint16_t, 3> unreliable{};  // per channel: the last unreliable sequence number sent
  size_t mtu = 0;
};
[[nodiscard]] WireLink LinkOf(const ENetPeer& peer);

/// Room for one datagram.
inline constexpr size_t kMaxDatagram = 1500;

/// Writes a datagram of one unreliable message on `channel` into `out` (kMaxDatagram bytes);
/// returns its size, 0 when the message does not fit one datagram.
size_t WriteUnreliable(WireLink& link, uint8_t channel, const uint8_t* data, size_t size, uint8_t* out);

/// One command of a received datagram.
struct WireCommand {
  uint8_t command = 0;  // ENET_PROTOCOL_COMMAND_*, flags removed
  uint8_t channel = 0;
  uint16_t reliableSequence = 0;
  bool acknowledge = false;       // the sender waits for an acknowledgement
  const uint8_t* data = nullptr;  // a message's bytes (send commands), else null
  size_t size = 0;
};

/// A received datagram taken apart: the slot it is for, its sent time and its commands.
/// False when it is malformed (then `commands` holds those read before the fault).
bool ReadDatagram(const uint8_t* data, size_t size, uint16_t& slot, uint16_t& sentTime,
                  std::vector<WireCommand>& commands);

/// Writes a datagram acknowledging the commands of `commands` that ask for it, sent at
/// `sentTime`; returns its size, 0 when none asks.
size_t WriteAcknowledgements(const WireLink& link, const std::vector<WireCommand>& commands, uint16_t sentTime,
                             uint8_t* out);

/// Datagrams queued for one sendmmsg.
class SendBatch {
 public:
  static constexpr int kSize = 64;
  explicit SendBatch(int fd) : fd_(fd) {}
  /// Room for the next datagram (kMaxDatagram bytes); sends first if the batch is full.
  uint8_t* Next();
  /// The datagram written at Next() is `size` bytes for `to` (0: dropped).
  void Queue(size_t size, const sockaddr_in& to);
  /// Sends every queued datagram.
  void Flush();
  uint64_t datagrams = 0;  ///< sent, all told
  uint64_t calls = 0;      ///< system calls that sent them

 private:
  int fd_;
  int count_ = 0;
  std::array<std::array<uint8_t, kMaxDatagram>, kSize> buffers_{};
  std::array<sockaddr_in, kSize> to_{};
  std::array<iovec, kSize> iov_{};
  std::array<mmsghdr, kSize> msgs_{};
};

/// Datagrams taken by one recvmmsg.
class ReceiveBatch {
 public:
  static constexpr int kSize = 64;
  /// Reads what is waiting (without blocking); returns how many datagrams came.
  int Receive(int fd);
  [[nodiscard]] const uint8_t* data(int i) const { return buffers_[size_t(i)].data(); }
  [[nodiscard]] size_t size(int i) const { return msgs_[size_t(i)].msg_len; }
  [[nodiscard]] const sockaddr_in& from(int i) const { return from_[size_t(i)]; }

 private:
  std::array<std::array<uint8_t, kMaxDatagram>, kSize> buffers_{};
  std::array<sockaddr_in, kSize> from_{};
  std::array<iovec, kSize> iov_{};
  std::array<mmsghdr, kSize> msgs_{};
};

}  // namespace benchload
