/*
 * Slot numbers are translated both ways here: calls going down pass from the set's number to a
 * door and its local number, and events coming up pass through a Relay that adds the door's offset
 * back. Listen fixes the offsets and the total, so doors are added before it, and Find rejects
 * each slot until it has run. Listen also settles whether one door can wait for all, which Service
 * then relies on.
 */
#include "net/door_set.h"

#include <algorithm>

namespace net {

void DoorSet::Add(std::string name, std::unique_ptr<ServerTransport> door, uint16_t port) {
  doors_.push_back(Door{std::move(name), std::move(door), port, 0});
}

bool DoorSet::Listen(const ListenOptions& options, std::string& error) {
  total_ = 0;
  for (Door& d : doors_) {
    ListenOptions o = options;
    o.port = d.port;
    if (!d.transport->Listen(o, error)) {
      for (Door& other : doors_) other.transport->Abandon();
      return false;
    }
    // Doors with 64 and 32 slots get offsets 0 and 64 and a total of 96, so slot 70 is local slot
    // 6 of the second door.
    d.offset = total_;
    total_ += d.transport->slotCount();
  }
  // One door waits, the others' descriptors end its wait too; without such a door each waits
  // in turn (a short wait for each).
  oneWait_ = doors_.size() <= 1;
  // The first door that accepts every other door's handle becomes the waiter. A door whose own
  // handle is negative can still be chosen, as its own handle is not asked for.
  for (size_t w = 0; w < doors_.size() && !oneWait_; ++w) {
    bool all = true;
    for (size_t i = 0; i < doors_.size() && all; ++i)
      if (i != w)
        all = doors_[i].transport->waitHandle() >= 0 &&
              doors_[w].transport->WakeAlsoOn(doors_[i].transport->waitHandle());
    if (all) {
      waiter_ = w;
      oneWait_ = true;
    }
  }
  return true;
}

size_t DoorSet::doorOf(size_t slot) const {
  // Offsets ascend, so the first match from the back is the owner. A slot past the end would land
  // on the last door, which is why Find checks the total first.
  for (size_t i = doors_.size(); i-- > 0;)
    if (slot >= doors_[i].offset) return i;
  return 0;
}

const DoorSet::Door* DoorSet::Find(size_t slot, size_t& local) const {
  if (slot >= total_) return nullptr;
  const Door& d = doors_[doorOf(slot)];
  local = slot - d.offset;
  return &d;
}

bool DoorSet::Service(uint32_t timeoutMs, Handler& handler) {
  bool ok = true;
  if (doors_.size() == 1) {
    Relay relay(0, handler);
    return doors_[0].transport->Service(timeoutMs, relay);
  }
  // After a shared wait the other doors are only polled. Otherwise two doors given 20 ms wait at
  // most 1 ms each.
  const uint32_t each = oneWait_ ? 0 : std::min<uint32_t>(timeoutMs, 1);
  if (oneWait_ && !doors_.empty()) {
    Relay relay(doors_[waiter_].offset, handler);
    ok = doors_[waiter_].transport->Service(timeoutMs, relay) && ok;
  }
  for (size_t i = 0; i < doors_.size(); ++i) {
    if (oneWait_ && i == waiter_) continue;
    Relay relay(doors_[i].offset, handler);
    // The call stands left of the && so that a door is still serviced after an earlier one failed.
    ok = doors_[i].transport->Service(each, relay) && ok;
  }
  return ok;
}

void DoorSet::Flush() {
  for (Door& d : doors_) d.transport->Flush();
}

bool DoorSet::Send(size_t slot, uint8_t channel, bool reliable, Bytes message) {
  size_t local = 0;
  const Door* d = Find(slot, local);
  return d && d->transport->Send(local, channel, reliable, message);
}

bool DoorSet::SendShared(size_t slot, uint8_t channel, bool reliable, const SharedBytes& message) {
  size_t local = 0;
  const Door* d = Find(slot, local);
  return d && d->transport->SendShared(local, channel, reliable, message);
}

size_t DoorSet::SendToMany(std::span<const size_t> slots, uint8_t channel, bool reliable, Bytes head, Bytes tail) {
  size_t taken = 0;
  for (const Door& d : doors_) {
    scratch_.clear();
    const size_t end = d.offset + d.transport->slotCount();
    // Slots 3 and 70 in the example above become 3 for the first door and 6 for the second; slots
    // outside every door are dropped.
    for (size_t s : slots)
      if (s >= d.offset && s < end) scratch_.push_back(s - d.offset);
    if (!scratch_.empty()) taken += d.transport->SendToMany(scratch_, channel, reliable, head, tail);
  }
  return taken;
}

void DoorSet::Close(size_t slot, uint32_t code, bool afterQueued) {
  size_t local = 0;
  if (const Door* d = Find(slot, local)) d->transport->Close(local, code, afterQueued);
}

std::string DoorSet::address(size_t slot) const {
  size_t local = 0;
  const Door* d = Find(slot, local);
  return d ? d->transport->address(local) : std::string();
}

int64_t DoorSet::rttMicros(size_t slot) const {
  size_t local = 0;
  const Door* d = Find(slot, local);
  return d ? d->transport->rttMicros(local) : 0;
}

size_t DoorSet::queuedBytes(size_t slot) const {
  size_t local = 0;
  const Door* d = Find(slot, local);
  return d ? d->transport->queuedBytes(local) : 0;
}

size_t DoorSet::queuedPackets(size_t slot) const {
  size_t local = 0;
  const Door* d = Find(slot, local);
  return d ? d->transport->queuedPackets(local) : 0;
}

size_t DoorSet::CloseStalledHandshakes(int64_t nowUs) {
  size_t n = 0;
  for (Door& d : doors_) n += d.transport->CloseStalledHandshakes(nowUs);
  return n;
}

ServerTransport::Traffic DoorSet::TakeTraffic() {
  Traffic sum;
  for (Door& d : doors_) {
    // TakeDoorTraffic draws on the same counters, so what it took is absent from this sum.
    const Traffic t = d.transport->TakeTraffic();
    sum.bytesIn += t.bytesIn;
    sum.bytesOut += t.bytesOut;
    sum.refused += t.refused;
  }
  return sum;
}

void DoorSet::Shutdown(size_t goodbyes, int64_t graceUs) {
  // Each door waits for its own goodbyes within the same grace.
  for (Door& d : doors_)
    d.transport->Shutdown(goodbyes, graceUs / static_cast<int64_t>(std::max<size_t>(doors_.size(), 1)));
}

void DoorSet::Abandon() {
  for (Door& d : doors_) d.transport->Abandon();
}

}  // namespace net
