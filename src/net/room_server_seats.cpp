// The room server's master and game-host parts: answering joins with a seat on a game host,
// and admitting reserved seats into this host's rooms.
#include <algorithm>

#include "net/room_server.h"
#include "net/enet_support.h"
#include "net/room_server_peer.h"

namespace net {

namespace {
// The host part of "a.b.c.d:port": what one machine's connections share.
std::string HostOf(const std::string& address) { return address.substr(0, address.rfind(':')); }
}  // namespace

// Charges one join or create to the connection's own bucket and to its address without the port,
// so connections from one machine share the address limits. On a refusal the client gets the
// failure message that matches its request, the connection is left open, and false tells the
// caller not to go on.
bool RoomServer::AllowSeatRequest(size_t slot, bool create) {
  Peer& st = peers_[slot];
  const auto verdict = seatLimits_.Ask(HostOf(st.address), st.seatRequests, NowMicros());
  if (verdict == SeatRequestLimits::Verdict::Ok) return true;
  const std::string why = verdict == SeatRequestLimits::Verdict::TooFast
                              ? "too many joins and creates; try again in a moment"
                              : "this address holds as many unclaimed seats as it may; try again shortly";
  Log(LogLevel::Warn, "refused " + std::string(create ? "create" : "join") + " of " + Who(slot) + ": " + why);
  const auto code = static_cast<int16_t>(rt::NetError::InvalidOperation);
  if (create) SendTo(slot, CreateFailed{code, why});
  else SendTo(slot, JoinRandomFailed{code, why});
  return false;
}

void RoomServer::AnswerFromMaster(size_t slot, const ServerMessage& answer) {
  SendTo(slot, answer);
  if (const auto* seat = std::get_if<SeatReserved>(&answer)) {
    // One seat per connection: asking again gives the last one back.
    Peer& st = peers_[slot];
    // Read before seatHeld is overwritten: the old token can only be released while it is still
    // known, and Seated needs the flag to swap an entry instead of adding one. An address counted
    // with three seats stays at three after a replacement and goes to four after another
    // connection's first seat.
    const bool replaced = st.seatHeld.has_value();
    if (replaced) matchmaker_->Release(*st.seatHeld);
    st.seatHeld = seat->token;
    seatLimits_.Seated(HostOf(st.address), replaced, NowMicros());
  }
  if (std::holds_alternative<Refused>(answer)) {
    // The directory is out of reach: the client hears why and the connection closes, so the
    // game takes its failed-to-connect path.
    Peer& st = peers_[slot];
    st.closing = true;
    transport_->Close(slot, static_cast<uint32_t>(CloseCode::DirectoryUnavailable), true);
  }
}

void RoomServer::StartClaim(size_t slot, const ClaimSeat& claim) {
  Peer& st = peers_[slot];
  if (st.claiming) {
    Drop(slot, "second seat claim", CloseCode::Malformed);
    return;
  }
  st.claiming = true;
  ++pendingClaims_;
  // The ticket is the connection's serial, not its slot, because the slot may hold another client
  // by the time the answer arrives.
  broker_->Claim(st.serial, claim, st.appVersion);
}

// Turns each finished claim into a refusal, a join or, when the client is gone, a report to the
// directory. The room is looked up by name and, if this host has none, built from the record that
// came with the answer.
void RoomServer::CompleteClaims() {
  for (SeatBroker::Answer& a : broker_->TakeAnswers()) {
    auto it = std::find_if(peers_.begin(), peers_.end(),
                           [&](const Peer& p) { return p.connected && p.claiming && p.serial == a.ticket; });
    if (pendingClaims_ > 0) --pendingClaims_;
    // Null means either a refusal or an accepted claim for a room this host does not have yet;
    // refusals are handled before the two need telling apart.
    ServerRoom* room = a.result.refusal ? nullptr : FindRoom(a.result.room.name);
    if (it == peers_.end()) {
      // The client left while its claim was checked: give the directory the true count again.
      if (!a.result.refusal) {
        // SeeClaims comes before Record, which reads claimsSeen() for the count it reports.
        if (room) room->SeeClaims(a.result.room.claims);
        if (room) broker_->RoomChanged(Record(*room));
        else broker_->RoomClosed(a.result.room.name);
      }
      continue;
    }
    const size_t slot = static_cast<size_t>(it - peers_.begin());
    it->claiming = false;
    if (a.result.refusal) {
      RefuseSeat(slot, *a.result.refusal, "");
      continue;
    }
    const RoomRecord& rec = a.result.room;
    if (!room) {
      // Draining stops only the making of new rooms: a claim for a room that already exists here
      // skips this block and may still be admitted.
      if (broker_->draining() || draining_) {
        RefuseSeat(slot, SeatRefusal::Draining, "");
        broker_->RoomClosed(rec.name);
        continue;
      }
      CreateRoom options;
      options.maxPlayers = rec.maxPlayers;
      options.open = rec.open;
      options.visible = rec.visible;
      options.properties = rec.properties;
      options.lobbyKeys = rec.lobbyKeys;
      rooms_.push_back(std::make_unique<ServerRoom>(rec.serial, rec.name, rec.appVersion, options, rec.maxPlayers));
      ++stats_.roomsCreated;
      room = rooms_.back().get();
      Log(LogLevel::Info, "room for a seat",
          "room " + EscapeClientText(rec.name) + " made for a reserved seat (max " + std::to_string(rec.maxPlayers) +
              ", version \"" + EscapeClientText(rec.appVersion) + "\")");
    }
    room->SeeClaims(rec.claims);
    if (room->full()) {  // the directory's count keeps this from happening; never exceed the maximum
      RefuseSeat(slot, SeatRefusal::RoomFull, "");
      broker_->RoomChanged(Record(*room));
      continue;
    }
    ++stats_.seatsAdmitted;
    JoinRoom(slot, *room);
  }
}

// Sends the reason before closing, so the client can be told why. A slot that is empty or already
// closing is left alone, which keeps one connection from being refused, logged and counted twice.
// With an empty detail the text is just the refusal's name; otherwise the detail follows in
// parentheses.
void RoomServer::RefuseSeat(size_t slot, SeatRefusal reason, const std::string& detail) {
  Peer& st = peers_[slot];
  if (!st.connected || st.closing) return;
  const std::string why = std::string(SeatRefusalName(reason)) + (detail.empty() ? "" : " (" + detail + ")");
  Log(LogLevel::Warn, "refused seat of " + Who(slot) + ": " + why);
  ++stats_.seatsRefused;
  SendTo(slot, SeatRefused{static_cast<uint8_t>(reason), why});
  st.closing = true;
  transport_->Close(slot, static_cast<uint32_t>(CloseCode::SeatRefused), true);
}

void RoomServer::HandBackWaitingPlayers() {
  for (size_t slot = 0; slot < peers_.size(); ++slot) {
    Peer& st = peers_[slot];
    // Only players in an open room with free places are sent away; those in a full or closed room
    // keep their connection and play on.
    if (!st.connected || st.closing || !st.room || !st.room->open() || st.room->full()) continue;
    Log(LogLevel::Info, "handed " + Who(slot) + " back to matchmaking: this game server drains");
    LeaveRoom(slot, true);
    st.closing = true;
    transport_->Close(slot, static_cast<uint32_t>(CloseCode::ServerShutdown), true);
  }
}

RoomRecord RoomServer::Record(const ServerRoom& room) const {
  RoomRecord r;
  r.name = room.name();
  r.appVersion = room.appVersion();
  r.maxPlayers = room.maxPlayers();
  r.open = room.open();
  r.visible = room.visible();
  r.properties = room.properties();
  r.lobbyKeys = room.lobbyKeys();
  r.serial = room.serial();
  r.players = room.members().size();
  r.claims = room.claimsSeen();
  return r;
}

// Scans for an exact name and returns null when there is none. rooms_ owns the rooms through
// pointers, so the result survives growth of the vector but not the removal of that room.
ServerRoom* RoomServer::FindRoom(const std::string& name) const {
  for (const auto& r : rooms_)
    if (r->name() == name) return r.get();
  return nullptr;
}

}  // namespace net
