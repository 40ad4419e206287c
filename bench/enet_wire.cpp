/*
 * Turns an ENet peer's state into a small link record and from then on builds and parses that
 * peer's datagrams by hand, without ENet's own send and receive loops. Incoming bytes go from the
 * receive batch to the parser, whose command list feeds the acknowledgement writer; outgoing
 * datagrams are written straight into a send batch's buffer, then queued and flushed. The link
 * carries the running unreliable sequence numbers, so one link must serve all of a peer's sends.
 * Multi-byte protocol fields are kept in host order in memory and swapped at the wire.
 */
#include "enet_wire.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

namespace benchload {

namespace {

// Zero can mark an unknown command because every real one holds at least a command header. The
// parser needs this size to find where the next command starts, so it gives up on zero.
size_t CommandSize(uint8_t command) {
  switch (command) {
    case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE: return sizeof(ENetProtocolAcknowledge);
    case ENET_PROTOCOL_COMMAND_CONNECT: return sizeof(ENetProtocolConnect);
    case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT: return sizeof(ENetProtocolVerifyConnect);
    case ENET_PROTOCOL_COMMAND_DISCONNECT: return sizeof(ENetProtocolDisconnect);
    case ENET_PROTOCOL_COMMAND_PING: return sizeof(ENetProtocolPing);
    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: return sizeof(ENetProtocolSendReliable);
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: return sizeof(ENetProtocolSendUnreliable);
    case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT: return sizeof(ENetProtocolSendFragment);
    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: return sizeof(ENetProtocolSendUnsequenced);
    case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT: return sizeof(ENetProtocolBandwidthLimit);
    case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE: return sizeof(ENetProtocolThrottleConfigure);
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: return sizeof(ENetProtocolSendFragment);
    default: return 0;
  }
}

// The length of a send command's message, which follows the command.
size_t MessageLength(const ENetProtocol& c, uint8_t command) {
  switch (command) {
    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: return ntohs(c.sendReliable.dataLength);
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: return ntohs(c.sendUnreliable.dataLength);
    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: return ntohs(c.sendUnsequenced.dataLength);
    case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: return ntohs(c.sendFragment.dataLength);
    default: return 0;
  }
}

}  // namespace

WireLink LinkOf(const ENetPeer& peer) {
  WireLink l;
  l.to.sin_family = AF_INET;
  l.to.sin_addr.s_addr = peer.address.host;  // ENet keeps it in network order
  l.to.sin_port = htons(peer.address.port);
  // The session bits sit above the 12-bit peer id: id 5 in session 2 gives 0x2005.
  l.headerPeerId = static_cast<uint16_t>(peer.outgoingPeerID |
                                         (uint16_t(peer.outgoingSessionID) << ENET_PROTOCOL_HEADER_SESSION_SHIFT));
  l.slot = peer.incomingPeerID;
  for (size_t c = 0; c < l.reliable.size() && c < peer.channelCount; ++c) {
    l.reliable[c] = peer.channels[c].outgoingReliableSequenceNumber;
    l.unreliable[c] = peer.channels[c].outgoingUnreliableSequenceNumber;
  }
  l.mtu = peer.mtu;
  return l;
}

size_t WriteUnreliable(WireLink& link, uint8_t channel, const uint8_t* data, size_t size, uint8_t* out) {
  const size_t header = 2;  // the peer id alone: nothing here waits for an acknowledgement
  const size_t total = header + sizeof(ENetProtocolSendUnreliable) + size;
  // Checked before the sequence number moves, so a refused message leaves no gap in the channel's
  // numbering.
  if (channel >= link.reliable.size() || total > link.mtu || total > kMaxDatagram) return 0;
  const uint16_t peerId = htons(link.headerPeerId);
  std::memcpy(out, &peerId, 2);
  ENetProtocolSendUnreliable c{};
  c.header.command = ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE;
  c.header.channelID = channel;
  // An unreliable message names the last reliable one sent before it on its channel, and is
  // numbered after that. No reliable message is sent here, so this value stays as the link was
  // taken.
  c.header.reliableSequenceNumber = htons(link.reliable[channel]);
  // Wraps from 65535 to 0 like ENet's own 16-bit counter.
  c.unreliableSequenceNumber = htons(++link.unreliable[channel]);
  c.dataLength = htons(static_cast<uint16_t>(size));
  std::memcpy(out + header, &c, sizeof c);
  std::memcpy(out + header + sizeof c, data, size);
  return total;
}

bool ReadDatagram(const uint8_t* data, size_t size, uint16_t& slot, uint16_t& sentTime,
                  std::vector<WireCommand>& commands) {
  commands.clear();
  if (size < 2) return false;
  uint16_t peerId;
  std::memcpy(&peerId, data, 2);
  peerId = ntohs(peerId);
  if (peerId & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;  // no peer here asks for it
  // Drops the flag and session bits: 0x9005 gives slot 5.
  slot = peerId & 0x0FFF;
  size_t at = 2;
  sentTime = 0;
  if (peerId & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) {
    if (size < 4) return false;
    std::memcpy(&sentTime, data + 2, 2);
    sentTime = ntohs(sentTime);
    at = 4;
  }
  while (at + sizeof(ENetProtocolCommandHeader) <= size) {
    ENetProtocol c{};
    const uint8_t command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
    const size_t length = CommandSize(command);
    // Checked before the copy, so a command cut short is never read past the datagram's end.
    if (length == 0 || at + length > size) return false;
    std::memcpy(&c, data + at, length);
    WireCommand w;
    w.command = command;
    w.channel = c.header.channelID;
    w.reliableSequence = ntohs(c.header.reliableSequenceNumber);
    w.acknowledge = (data[at] & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) != 0;
    at += length;
    const size_t message = MessageLength(c, command);
    if (at + message > size) return false;
    if (message) {
      // Points into the caller's buffer without copying, so the commands go stale once that buffer
      // is received into again.
      w.data = data + at;
      w.size = message;
      at += message;
    }
    commands.push_back(w);
  }
  // One to three leftover bytes are too short for a command header and make the datagram
  // malformed.
  return at == size;
}

size_t WriteAcknowledgements(const WireLink& link, const std::vector<WireCommand>& commands, uint16_t sentTime,
                             uint8_t* out) {
  const uint16_t peerId = htons(link.headerPeerId);
  std::memcpy(out, &peerId, 2);
  size_t at = 2;
  for (const WireCommand& w : commands) {
    // Acknowledgements beyond the MTU are left out; ENet sends a reliable command again until it
    // is acknowledged.
    if (!w.acknowledge || at + sizeof(ENetProtocolAcknowledge) > link.mtu) continue;
    ENetProtocolAcknowledge a{};
    a.header.command = ENET_PROTOCOL_COMMAND_ACKNOWLEDGE;
    a.header.channelID = w.channel;
    a.header.reliableSequenceNumber = htons(w.reliableSequence);
    a.receivedReliableSequenceNumber = htons(w.reliableSequence);
    // Echoes the sender's own clock, from which it works out the round trip time.
    a.receivedSentTime = htons(sentTime);
    std::memcpy(out + at, &a, sizeof a);
    at += sizeof a;
  }
  // With nothing but the peer id written, zero makes the batch queue nothing.
  return at > 2 ? at : 0;
}

// Must come before each Queue, since the flush here is what keeps the count within the arrays.
// Without a Queue in between, it hands out the same buffer again.
uint8_t* SendBatch::Next() {
  if (count_ == kSize) Flush();
  return buffers_[size_t(count_)].data();
}

void SendBatch::Queue(size_t size, const sockaddr_in& to) {
  if (size == 0) return;
  const auto i = size_t(count_++);
  // The address is copied because the message header keeps a pointer to it until the flush.
  to_[i] = to;
  iov_[i] = {buffers_[i].data(), size};
  msgs_[i] = {};
  msgs_[i].msg_hdr.msg_name = &to_[i];
  msgs_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
  msgs_[i].msg_hdr.msg_iov = &iov_[i];
  msgs_[i].msg_hdr.msg_iovlen = 1;
}

void SendBatch::Flush() {
  int sent = 0;
  while (sent < count_) {
    // The kernel may take fewer than offered: if 40 of 64 go out, the next call starts at the 41st
    // with 24 left.
    const int r = sendmmsg(fd_, msgs_.data() + sent, unsigned(count_ - sent), 0);
    ++calls;
    if (r < 0) {
      if (errno == EINTR) continue;
      break;  // a full socket buffer drops the rest, as a datagram network may
    }
    sent += r;
  }
  datagrams += uint64_t(sent);
  // Cleared even after an error, so unsent datagrams are not tried again.
  count_ = 0;
}

int ReceiveBatch::Receive(int fd) {
  for (size_t i = 0; i < size_t(kSize); ++i) {
    iov_[i] = {buffers_[i].data(), kMaxDatagram};
    // Rebuilt on each call, because the kernel writes the address length and flags back into the
    // headers.
    msgs_[i] = {};
    msgs_[i].msg_hdr.msg_name = &from_[i];
    msgs_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    msgs_[i].msg_hdr.msg_iov = &iov_[i];
    msgs_[i].msg_hdr.msg_iovlen = 1;
  }
  const int r = recvmmsg(fd, msgs_.data(), kSize, MSG_DONTWAIT, nullptr);
  // An empty socket reports an error in non-blocking mode and counts as zero datagrams. A full
  // batch means more may be waiting, so the caller reads again until it gets less than kSize.
  return r < 0 ? 0 : r;
}

}  // namespace benchload
