// Fault injection. A test arms a fault at a named point; the service that
// owns the point takes it on its next hit and misbehaves accordingly. Every
// hit is counted, armed or not, so tests can also check that a request was
// (or was not) made.
//
// Point names: "web.<cgi name>", "ftp.<COMMAND>", "ftp.data", "snmp.<oid>".
//
// A hold (kHold) stops the request where it is, inside the device, until
// the test lets it go on: a job then stands still at a known step while the
// test acts, however slowly either side runs.
//
//   dev->faults().Arm("web.boxnwGetEngineVersion", hold);
//   dev->faults().AwaitHeld("web.boxnwGetEngineVersion", 10s);
//   ... cancel, signal, switch off ...
//   dev->faults().Release("web.boxnwGetEngineVersion");
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace devsim {

struct Fault {
  enum class Kind { kNone, kFailWith, kDelay, kDropConnection, kHang, kHold } kind = Kind::kNone;
  int code = 0;                 // status / reply code / error to answer with
  std::chrono::milliseconds delay{0};
  std::string body;             // replacement reply body, if any
};

// Thread-safe.
class FaultPlan {
 public:
  // Arms fault `f` at point `where` for the next `times` hits (-1 = always).
  // Arming again replaces what was armed there.
  void Arm(std::string where, Fault f, int times = 1);
  // Takes the fault armed at `where` (kNone if none); counts hits. A hold
  // is not handed out: Take waits until it is released and then answers
  // kNone, so the request goes on as if nothing had been armed.
  Fault Take(std::string_view where);
  int Hits(std::string_view where) const;
  // Disarms everything, lets every held request go on and forgets the hit
  // counts.
  void Clear();

  // Waits (in real time, at most `limit`) until a request is held at
  // `where`; true when one is.
  bool AwaitHeld(std::string_view where, std::chrono::milliseconds limit);
  // Disarms the hold at `where` and lets its held requests go on.
  void Release(std::string_view where);
  // Disarms every hold and lets every held request go on; a device that
  // stops calls it, so that none of its threads waits for ever.
  void ReleaseAll();

 private:
  struct Armed {
    Fault fault;
    int remaining = 0;          // -1 = for ever
  };
  mutable std::mutex mu_;
  std::condition_variable held_cv_;
  std::map<std::string, Armed, std::less<>> armed_;
  std::map<std::string, int, std::less<>> hits_;
  // Requests waiting at a hold, by point.
  std::map<std::string, int, std::less<>> held_;
  // Releases so far, by point and of everything: a held request goes on
  // when either changes.
  std::map<std::string, uint64_t, std::less<>> released_;
  uint64_t all_released_ = 0;
};

}  // namespace devsim
