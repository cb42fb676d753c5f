// The archive as a whole: opening it, closing it with its directory, and
// the deflate stream and memory its entries share.
#include "boxlink/zip/zip_class.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "boxlink.h"

namespace boxlink {

void CZipMemoryHandler::Allocate(size_t size, bool zero) {
  block_ = zero ? std::make_unique<uint8_t[]>(size)
                : std::make_unique_for_overwrite<uint8_t[]>(size);
  size_ = size;
}

void CZipMemoryHandler::Reallocate(size_t size) {
  if (size == size_ && block_) return;
  auto fresh = std::make_unique_for_overwrite<uint8_t[]>(size);
  if (block_) std::memcpy(fresh.get(), block_.get(), std::min(size, size_));
  block_ = std::move(fresh);
  size_ = size;
}

void CZipMemoryHandler::Copy(const void* data, size_t size) {
  Reallocate(size);
  if (size) std::memcpy(block_.get(), data, size);
}

void CZipMemoryHandler::Free() {
  block_.reset();
  size_ = 0;
}

voidpf CZipClass::Alloc(voidpf opaque, uInt items, uInt size) {
  auto* self = static_cast<CZipClass*>(opaque);
  void* p = std::calloc(items, size);
  if (p && self->track_allocations_) self->allocations_.insert(p);
  return p;
}

void CZipClass::FreeBlock(voidpf opaque, voidpf address) {
  auto* self = static_cast<CZipClass*>(opaque);
  self->allocations_.erase(address);
  std::free(address);
}

CZipClass::CZipClass() {
  info_.buffer.Allocate(CZipInfo::kTransferBufferSize);
}

CZipClass::~CZipClass() {
  Close(true);
  for (void* p : allocations_) std::free(p);
}

void CZipClass::Open(const std::string& path, int mode) {
  Close(true);
  const bool create = mode == kCreate || mode == kCreateNew;
  CZipFile::Mode fm = mode == kCreate        ? CZipFile::Mode::kCreate
                      : mode == kCreateNew   ? CZipFile::Mode::kCreateNew
                      : mode == kOpenReadOnly ? CZipFile::Mode::kRead
                                             : CZipFile::Mode::kReadWrite;
  storage_.Open(path, fm);
  mode_ = mode;
  written_ = false;
  dir_.Clear();
  if (!create) {
    try {
      dir_.Read(storage_.file());
    } catch (...) {
      storage_.Close();
      dir_.Clear();
      throw;
    }
    // New entries go where the old directory stood; it is written anew.
    storage_.file().Seek(dir_.bytes_before_zip + dir_.directory_offset);
  }
}

void CZipClass::EndStream() {
  if (!info_.stream_open) return;
  // A writing stream that did not finish is in no state to be reused.
  if (state_ == kWriting) EndDeflate();
  else inflateEnd(&info_.stream);
  info_.stream_open = false;
}

int CZipClass::StartDeflate(int level) {
  if (deflater_level_ == level) return deflateReset(&deflater_);
  EndDeflate();
  deflater_ = z_stream{};
  deflater_.zalloc = &CZipClass::Alloc;
  deflater_.zfree = &CZipClass::FreeBlock;
  deflater_.opaque = this;
  int rc = deflateInit2(&deflater_, level, Z_DEFLATED, -MAX_WBITS, 8,
                        Z_DEFAULT_STRATEGY);
  if (rc == Z_OK) deflater_level_ = level;
  return rc;
}

void CZipClass::EndDeflate() {
  if (deflater_level_ < 0) return;
  deflateEnd(&deflater_);
  deflater_level_ = -1;
}

bool CZipClass::DeflateShrinks(const uint8_t* data, size_t size) {
  if (!probe_ready_) {
    probe_ = z_stream{};
    probe_.zalloc = &CZipClass::Alloc;
    probe_.zfree = &CZipClass::FreeBlock;
    probe_.opaque = this;
    // Level 1: about 25 us for a sample of incompressible data on the
    // 2.6 GHz build machine. (A smaller window makes zlib slide it all the
    // time, which costs five times as much.)
    if (deflateInit2(&probe_, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return true;  // no verdict: deflate as always
    probe_out_ = std::make_unique_for_overwrite<uint8_t[]>(
        deflateBound(&probe_, kStoreProbeBytes));
    probe_ready_ = true;
  } else if (deflateReset(&probe_) != Z_OK) {
    return true;
  }
  probe_.next_in = const_cast<Bytef*>(data);
  probe_.avail_in = uInt(size);
  probe_.next_out = probe_out_.get();
  probe_.avail_out = uInt(deflateBound(&probe_, kStoreProbeBytes));
  if (deflate(&probe_, Z_FINISH) != Z_STREAM_END) return true;
  return probe_.total_out + size / 32 <= size;
}

void CZipClass::Close(bool after_error) {
  try {
    if (state_ == kReading) CloseEntry(nullptr);
    else if (state_ == kWriting) CloseNewFile();
  } catch (...) {
    EndStream();
    state_ = kNone;
    if (!after_error) {
      storage_.Close();
      throw;
    }
  }
  try {
    if (storage_.IsOpen() && written_) {
      dir_.Write(storage_);
      storage_.file().Truncate(storage_.Position());
    }
  } catch (...) {
    storage_.Close();
    written_ = false;
    if (!after_error) throw;
  }
  storage_.Close();
  written_ = false;
  dir_.Clear();
  // The streams kept from entry to entry go with the archive.
  EndDeflate();
  if (probe_ready_) {
    deflateEnd(&probe_);
    probe_ready_ = false;
  }
}

}  // namespace boxlink
