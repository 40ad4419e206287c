/*
 * Start brings the server up on the caller's thread, so failure is returned directly, then a
 * polling thread runs it and ends it once StopThread raises the flag.
 */
#include "net/embedded_server.h"

namespace net {

bool EmbeddedServer::Start(ServerConfig config, ServerLogSink log) {
  Stop();
  auto server = std::make_unique<RoomServer>(std::move(config), std::move(log));
  if (!server->Start()) return false;
  port_ = server->port();
  wsPort_ = server->wsPort();
  server_ = std::move(server);
  stop_ = false;
  thread_ = std::thread([this] {
    while (!stop_.load(std::memory_order_relaxed)) server_->Poll(20);
    finalStats_ = server_->stats();
    if (polite_) server_->Shutdown();
    else server_->Abandon();
  });
  return true;
}

void EmbeddedServer::StopThread(bool polite) {
  if (!thread_.joinable()) return;
  polite_ = polite;
  stop_ = true;
  // The join precedes the reset because the thread uses server_ until it ends.
  thread_.join();
  server_.reset();
}

void EmbeddedServer::Stop() { StopThread(true); }

void EmbeddedServer::Kill() { StopThread(false); }

RoomServer::Stats EmbeddedServer::lastStats() const { return finalStats_; }

}  // namespace net
