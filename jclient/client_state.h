// The library-wide state of trvjclient: one per process, made by
// jclientInit and torn down by jclientDeInit.
#ifndef TREVALO_JCLIENT_CLIENT_STATE_H_
#define TREVALO_JCLIENT_CLIENT_STATE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/module.h"
#include "openings.h"
#include "platform/resources.h"
#include "query.h"
#include "search_lock.h"
#include "trvcmn/agent.h"
#include "trvcmn/ctype8.h"

namespace jclient {

struct ClientState {
  // Serialises the query exports; a successful startSearch keeps one hold
  // until endSearch. Exists for the whole process, so that calls outside
  // jclientInit..jclientDeInit find it and answer an error.
  SearchLock search_lock;
  // Guards the lifecycle (held exclusively by init and deinit) against the
  // exports that take no search lock (held shared), so that a dialog left
  // open holds back no one but deinit.
  std::shared_mutex life;
  // Written under both locks, read under either.
  bool initialized = false;

  std::unique_ptr<CAgent> agents;
  std::unique_ptr<CQuery> open_search;  // under search_lock
  CTYPE8_VECTORS vectors{};
  platform::HMODULE resource_module = nullptr;
  platform::ResourceSource resources;
  QueryContext context;
  // The client debug flag: switched only by the debug-logging dialog; while
  // not 0 the client writes its diagnostic log lines.
  std::atomic<int> debug_flag{0};

  // Document openings of runApp; they outlive a jclientDeInit only while
  // they wait for their viewers.
  Openings openings;

  std::thread message_loop;
  uint32_t message_loop_id = 0;

  ClientState();
};

// The process's state. Never destroyed: a front end that ends without
// jclientDeInit must not have agents unloaded behind trvcmn's back at exit.
ClientState& State();

}  // namespace jclient

#endif  // TREVALO_JCLIENT_CLIENT_STATE_H_
