// Test helper: an exchange that stands where a transport would. It records
// block, direction and data of every command and answers data-in commands
// from a queue of prepared replies.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "transport/exchange.h"

namespace lumbra::test {

using Bytes = std::vector<uint8_t>;

struct Recorded {
  Bytes cdb;          // as it reached the transport (wire order)
  int direction;
  Bytes data;         // data out as sent; empty for in and none
  int data_length;
  bool data_null;
  uint8_t* data_address;
};

struct Reply {
  int result;         // what the exchange returns
  Bytes bytes;        // written into the data-in buffer first, even on failure
};

class RecordingExchange {
 public:
  RecordingExchange() : saved_(ExecScsi) {
    calls().clear();
    replies().clear();
    ExecScsi = Exchange;
  }
  ~RecordingExchange() { ExecScsi = saved_; }
  RecordingExchange(const RecordingExchange&) = delete;
  RecordingExchange& operator=(const RecordingExchange&) = delete;

  void Reply(int result, Bytes bytes = {}) { replies().push_back({result, std::move(bytes)}); }
  const std::vector<Recorded>& Calls() const { return calls(); }
  void Clear() { calls().clear(); }

 private:
  static std::vector<Recorded>& calls() {
    static std::vector<Recorded> c;
    return c;
  }
  static std::deque<test::Reply>& replies() {
    static std::deque<test::Reply> r;
    return r;
  }

  static int Exchange(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                      int data_length) {
    Recorded r{Bytes(cdb, cdb + cdb_length), direction, {}, data_length, data == nullptr, data};
    if (direction == kDirOut && data != nullptr) r.data.assign(data, data + data_length);
    calls().push_back(r);
    if (replies().empty()) return 0;
    test::Reply reply = replies().front();
    replies().pop_front();
    if (direction == kDirIn && data != nullptr && !reply.bytes.empty())
      std::memcpy(data, reply.bytes.data(),
                  std::min(reply.bytes.size(), static_cast<size_t>(data_length)));
    return reply.result;
  }

  ExchangeFunction saved_;
};

}  // namespace lumbra::test
