#pragma once
// Several doors (transports) as one: the UDP door and the WebSocket door of one room server.
// Slots run door after door; one thread waits on all of them at once.
#include <memory>
#include <string>
#include <vector>

#include "net/transport.h"

namespace net {

class DoorSet final : public ServerTransport {
 public:
  /// Adds a door listening on `port` (the other listen options are the set's); before Listen.
  void Add(std::string name, std::unique_ptr<ServerTransport> door, uint16_t port);

  [[nodiscard]] size_t doorCount() const { return doors_.size(); }
  [[nodiscard]] const std::string& doorName(size_t door) const { return doors_[door].name; }
  /// The door the connection in `slot` came through.
  [[nodiscard]] size_t doorOf(size_t slot) const;
  /// The port of one door.
  [[nodiscard]] uint16_t portOf(size_t door) const { return doors_[door].transport->port(); }
  /// What one door moved since the last call.
  [[nodiscard]] Traffic TakeDoorTraffic(size_t door) { return doors_[door].transport->TakeTraffic(); }

  bool Listen(const ListenOptions& options, std::string& error) override;
  /// The first door's port.
  [[nodiscard]] uint16_t port() const override { return doors_.empty() ? 0 : doors_[0].transport->port(); }
  [[nodiscard]] size_t slotCount() const override { return total_; }
  bool Service(uint32_t timeoutMs, Handler& handler) override;
  void Flush() override;
  bool Send(size_t slot, uint8_t channel, bool reliable, Bytes message) override;
  bool SendShared(size_t slot, uint8_t channel, bool reliable, const SharedBytes& message) override;
  size_t SendToMany(std::span<const size_t> slots, uint8_t channel, bool reliable, Bytes head, Bytes tail) override;
  void Close(size_t slot, uint32_t code, bool afterQueued) override;
  [[nodiscard]] std::string address(size_t slot) const override;
  [[nodiscard]] int64_t rttMicros(size_t slot) const override;
  [[nodiscard]] size_t queuedBytes(size_t slot) const override;
  [[nodiscard]] size_t queuedPackets(size_t slot) const override;
  size_t CloseStalledHandshakes(int64_t nowUs) override;
  [[nodiscard]] Traffic TakeTraffic() override;
  void Shutdown(size_t goodbyes, int64_t graceUs) override;
  void Abandon() override;

 private:
  /// Renumbers one door's reports into the set's slots.
  class Relay final : public Handler {
   public:
    Relay(size_t offset, Handler& up) : offset_(offset), up_(up) {}
    void OnPeerConnected(size_t slot) override { up_.OnPeerConnected(offset_ + slot); }
    void OnPeerMessage(size_t slot, uint8_t channel, bool reliable, Bytes message) override {
      up_.OnPeerMessage(offset_ + slot, channel, reliable, message);
    }
    void OnPeerClosed(size_t slot, uint32_t code) override { up_.OnPeerClosed(offset_ + slot, code); }
    void OnPeerDropped(size_t slot, CloseCode code, const std::string& why) override {
      up_.OnPeerDropped(offset_ + slot, code, why);
    }

   private:
    size_t offset_;
    Handler& up_;
  };
  struct Door {
    std::string name;
    std::unique_ptr<ServerTransport> transport;
    uint16_t port = 0;
    size_t offset = 0;
  };
  /// The door holding `slot`, and the slot's number within it.
  [[nodiscard]] const Door* Find(size_t slot, size_t& local) const;

  std::vector<Door> doors_;
  size_t total_ = 0;
  size_t waiter_ = 0;  // the door whose wait also ends on the others' traffic
  bool oneWait_ = false;
  std::vector<size_t> scratch_;
};

}  // namespace net
