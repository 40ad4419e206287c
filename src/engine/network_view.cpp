// The network view's calls into the engine's network, and the inert client's clock: defined with
// the rest of the runtime's classes, so only what links the engine carries the view's vtable.
#include <algorithm>
#include <chrono>

#include "platform/network.h"

namespace rt {

void NetworkView::SetViewId(int id) {
  if (id == viewId_) return;
  const bool wasAttached = attached_;
  if (wasAttached) engine().network().DetachView(*this);
  viewId_ = id;
  roomObject_ = false;
  ownerId_ = 0;
  if (wasAttached) {
    attached_ = true;
    engine().network().AttachView(*this);
  }
}

bool NetworkView::isMine() const {
  Network& n = engine().network();
  if (ownerId_ == 0) return n.isMasterClient();
  return n.inRoom() && ownerId_ == n.localPlayerId();
}

void NetworkView::Rpc(const std::string& method, RpcTarget target, const RpcArgs& args) {
  engine().network().SendRpc(*this, method, target, args);
}

void NetworkView::RpcAt(const std::string& method, RpcTarget target, const RpcArgs& args, int64_t madeAtMicros) {
  engine().network().SendTimedRpc(*this, method, target, args, madeAtMicros);
}

void NetworkView::RpcUnreliable(const std::string& method, RpcTarget target, const RpcArgs& args) {
  engine().network().SendUnreliableRpc(*this, method, target, args);
}

void NetworkView::Awake() {
  attached_ = true;
  engine().network().AttachView(*this);
}

void NetworkView::OnDestroy() {
  if (attached_) engine().network().DetachView(*this);
  attached_ = false;
}

int64_t Network::sharedTimeMicros() const {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace rt
