#include "browse/index_reader_claims.hpp"

#include "browse/sync_index.hpp"

namespace durnavel::browse {

IndexReaderClaims::Claim::Claim(IndexReaderClaims& claims, std::size_t kept_connections) : claims_(claims) {
  std::lock_guard lock(claims_.mutex_);
  readers_ = sync_index_readers(kept_connections, claims_.claimed_);
  claims_.claimed_ += readers_;
}

IndexReaderClaims::Claim::~Claim() {
  std::lock_guard lock(claims_.mutex_);
  claims_.claimed_ -= readers_;
}

}  // namespace durnavel::browse
