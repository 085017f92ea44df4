#pragma once
// The sync index readers that the listings under way hold on one engine's kept connections. Two listings
// side by side (the page lists the clients and the client's folder at once) then read on the connections
// still open between them instead of each sizing its reads from all of them and opening new ones.
#include <cstddef>
#include <mutex>

namespace durnavel::browse {

class IndexReaderClaims {
 public:
  // The readers of one listing, held until it ends.
  class Claim {
   public:
    Claim(IndexReaderClaims& claims, std::size_t kept_connections);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    std::size_t readers() const { return readers_; }

   private:
    IndexReaderClaims& claims_;
    std::size_t readers_;
  };

  // Readers for a listing starting now, with `kept_connections` kept connections open (sync_index_readers
  // of those and of what the listings under way hold).
  Claim claim(std::size_t kept_connections) { return Claim(*this, kept_connections); }

 private:
  std::mutex mutex_;
  std::size_t claimed_ = 0;
};

}  // namespace durnavel::browse
