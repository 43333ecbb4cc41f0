#pragma once
// A span of code on one thread that reads many settings at once (a service proxy reads
// its host, port, namespace domain and HTTP proxy values when it is built): while a
// ReadScope lives, each hive file is read and parsed once for this thread and every
// registry read in the span sees that one state. A change made on the thread drops
// what the scope holds, so the thread always reads its own writes. Scopes nest.
namespace plat::reg {

class ReadScope {
 public:
  ReadScope();
  ~ReadScope();
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
};

}  // namespace plat::reg
