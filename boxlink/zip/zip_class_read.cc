// Reading a zip archive: one entry at a time through the inflate stream
// with its CRC checked, and extraction under a folder that no entry name
// may leave.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "boxlink.h"
#include "boxlink/base/box_error.h"
#include "boxlink/zip/zip_class.h"
#include "boxlink/zip/zip_safe_path.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/text.h"

namespace boxlink {

// Checks the entry's local header against its directory record before any data is read. A mismatch
// in signature, method or name length raises, and so does the encryption bit (flag bit 0) in
// either copy. Only methods 0 (stored) and 8 (deflate) pass.
bool CZipClass::OpenEntry(size_t index) {
  if (!storage_.IsOpen() || state_ != kNone || index >= dir_.entries.size())
    return false;
  const CZipHeaderInfo& h = dir_.entries[index];
  CZipFile& f = storage_.file();
  uint8_t local[kLocalHeaderSize];
  f.Seek(dir_.bytes_before_zip + h.local_header_offset);
  f.ReadExact(local, sizeof local);
  uint16_t flags = Get16(local + 6);
  uint16_t method = Get16(local + 8);
  if (Get32(local) != kLocalSignature || method != h.method ||
      (method != 0 && method != 8) || Get16(local + 26) != h.name_length ||
      (flags & 1) != 0 || (h.flags & 1) != 0)
    Raise(ZB_ERR_INTERNAL_ERROR);
  // With flag bit 3 set, the CRC and sizes follow the data, so the local fields can legitimately
  // be zero and are only compared when that bit is clear.
  if (!(flags & 8) && (Get32(local + 14) != h.crc32 ||
                       Get32(local + 18) != h.compressed_size ||
                       Get32(local + 22) != h.uncompressed_size))
    Raise(ZB_ERR_INTERNAL_ERROR);
  if (method == 0 && h.compressed_size != h.uncompressed_size) Raise(ZB_ERR_INTERNAL_ERROR);
  // The data starts past the fixed header, the name and the local extra field, whose length
  // (offset 28) may differ from the directory's.
  uint64_t data = dir_.bytes_before_zip + h.local_header_offset +
                  kLocalHeaderSize + h.name_length + Get16(local + 28);
  // The data must lie in front of the directory (or end record).
  uint64_t limit = dir_.directory_read
                       ? dir_.bytes_before_zip + dir_.directory_offset
                       : f.Length();
  // Written as a subtraction so that a huge compressed_size cannot overflow data + size. With
  // limit 500 and data 142, a compressed_size of 359 passes and 360 raises.
  if (data > limit || limit - data < h.compressed_size) Raise(ZB_ERR_INTERNAL_ERROR);
  f.Seek(data);

  // The reading state is reset per entry. compressed_left and uncompressed_left count down as
  // ReadEntry consumes and produces bytes.
  info_.pending = 0;
  info_.crc = 0;
  info_.total_in = 0;
  info_.compressed_left = h.compressed_size;
  info_.uncompressed_left = h.uncompressed_size;
  info_.stream_ended = false;
  info_.stream = z_stream{};
  info_.stream.zalloc = &CZipClass::Alloc;
  info_.stream.zfree = &CZipClass::FreeBlock;
  info_.stream.opaque = this;
  state_ = kReading;
  dir_.current = int(index);
  if (method == 8) {
    int rc = inflateInit2(&info_.stream, -MAX_WBITS);
    if (rc != Z_OK) {
      // state_ is set back before raising so the object does not stay in kReading with no stream
      // to end.
      state_ = kNone;
      Raise(uint32_t(rc));
    }
    info_.stream_open = true;
  }
  return true;
}

// Returns up to length bytes of the open entry; 0 means the entry is exhausted. Each call also
// advances the running CRC that CloseEntry checks.
uint32_t CZipClass::ReadEntry(void* buffer, uint32_t length) {
  if (state_ != kReading) Raise(ZB_ERR_INTERNAL_ERROR);
  const CZipHeaderInfo& h = dir_.entries[size_t(dir_.current)];
  CZipFile& f = storage_.file();
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t produced = 0;
  if (h.method == 0) {
    // Stored data is copied straight from the file, capped by what remains, so the last call
    // returns the short tail and the next returns 0.
    uint32_t take = uint32_t(std::min<uint64_t>(length, info_.compressed_left));
    f.ReadExact(out, take);
    info_.compressed_left -= take;
    produced = take;
  } else {
    z_stream& s = info_.stream;
    s.next_out = out;
    s.avail_out = length;
    // Refills the transfer buffer only when inflate has used up its input. This keeps reads within
    // compressed_left, so inflate never sees bytes of the next entry.
    while (s.avail_out > 0 && !info_.stream_ended) {
      if (s.avail_in == 0 && info_.compressed_left > 0) {
        size_t take = size_t(std::min<uint64_t>(CZipInfo::kTransferBufferSize,
                                                info_.compressed_left));
        f.ReadExact(info_.buffer.data(), take);
        info_.compressed_left -= take;
        s.next_in = info_.buffer.data();
        s.avail_in = uInt(take);
      }
      uInt before = s.avail_out;
      int rc = inflate(&s, Z_SYNC_FLUSH);
      if (rc == Z_STREAM_END) {
        info_.stream_ended = true;
      } else if (rc == Z_BUF_ERROR || (rc == Z_OK && before == s.avail_out &&
                                       s.avail_in == 0)) {
        // No progress and nothing left to give it: the stream is cut short.
        if (s.avail_in == 0 && info_.compressed_left == 0) Raise(ZB_ERR_INTERNAL_ERROR);
      } else if (rc != Z_OK) {
        Raise(uint32_t(rc));
      }
    }
    produced = length - s.avail_out;
  }
  // More output than the header's uncompressed size is rejected here rather than trusted.
  if (produced > info_.uncompressed_left) Raise(ZB_ERR_INTERNAL_ERROR);
  info_.uncompressed_left -= produced;
  info_.total_in += produced;
  info_.crc = uint32_t(::crc32(info_.crc, out, produced));
  // A deflate stream that ends short of the recorded size raises at once instead of returning a
  // short entry.
  if (h.method == 8 && info_.stream_ended && info_.uncompressed_left != 0)
    Raise(ZB_ERR_INTERNAL_ERROR);
  return produced;
}

void CZipClass::CloseEntry(const char* extracted_path) {
  if (state_ != kReading) return;
  // Copied by value because current is cleared before the header is used again.
  const CZipHeaderInfo h = dir_.entries[size_t(dir_.current)];
  bool all_read = info_.uncompressed_left == 0;
  EndStream();
  state_ = kNone;
  dir_.current = -1;
  // The CRC is compared only when every byte was produced, so an entry closed early does not
  // raise.
  if (all_read && info_.crc != h.crc32) Raise(ZB_ERR_INTERNAL_ERROR);
  if (!extracted_path) return;
  // The timestamp is taken from the DOS fields only when both the date and the time are nonzero;
  // otherwise the current time is set on both access and modification times.
  int64_t when = h.mod_date && h.mod_time
                     ? DosTimeToUnix(h.mod_date, h.mod_time)
                     : platform::Env::Current()->clock().UnixTime();
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, extracted_path, times, 0);
  // A read-only attribute clears every write bit, not just the owner's.
  if (!h.IsDirectory() && (h.external_attributes & kAttrReadOnly)) {
    struct stat st;
    if (::stat(extracted_path, &st) == 0)
      ::chmod(extracted_path, st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
  }
}

bool CZipClass::GetFileInfo(CZipHeaderInfo& out, size_t index) const {
  if (index >= dir_.entries.size()) return false;
  out = dir_.entries[index];
  // Only the returned copy is converted; names in the directory keep their code page and
  // backslashes.
  out.name = platform::CodePageToUtf8(out.name);
  for (char& c : out.name)
    if (c == '\\') c = '/';
  return true;
}

bool CZipClass::IsFileDirectory(size_t index) const {
  if (index >= dir_.entries.size()) return false;
  const CZipHeaderInfo& h = dir_.entries[index];
  // The raw stored name is checked, so both slash kinds count as a directory marker.
  return h.IsDirectory() || (!h.name.empty() && (h.name.back() == '/' ||
                                                 h.name.back() == '\\'));
}

namespace {
void MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) Raise(SystemErrorFromErrno(ec.value()));
}
}  // namespace

bool CZipClass::ExtractFile(size_t index, const std::string& folder,
                            const char* new_name, uint32_t buffer_size) {
  CZipHeaderInfo h;
  if (!GetFileInfo(h, index) || state_ != kNone || buffer_size == 0)
    return false;
  // A null result means the name, or new_name, would resolve outside folder.
  auto target = SafeEntryPath(folder, new_name ? new_name : h.name);
  if (!target) Raise(ZB_ERR_BAD_PATHNAME);
  if (IsFileDirectory(index)) {
    MakeDirs(*target);
    return true;
  }
  MakeDirs(std::filesystem::path(*target).parent_path().string());
  if (!OpenEntry(index)) return false;
  // O_TRUNC replaces an existing file; 0666 is reduced by the process umask.
  int fd = ::open(target->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  0666);
  if (fd < 0) {
    int err = errno;
    CloseEntry(nullptr);
    Raise(SystemErrorFromErrno(err));
  }
  // A half-written file would pass for the real one: remove it on failure.
  auto fail = [&](uint32_t code) {
    ::close(fd);
    ::unlink(target->c_str());
    EndStream();
    state_ = kNone;
    dir_.current = -1;
    Raise(code);
  };
  auto buf = std::make_unique_for_overwrite<uint8_t[]>(buffer_size);
  try {
    for (;;) {
      uint32_t n = ReadEntry(buf.get(), buffer_size);
      if (n == 0) break;
      size_t done = 0;
      while (done < n) {
        ssize_t w = ::write(fd, buf.get() + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) fail(SystemErrorFromErrno(errno));
        done += size_t(w);
      }
    }
    // A zero read with bytes still owed means the entry ended early.
    if (info_.uncompressed_left != 0) fail(ZB_ERR_INTERNAL_ERROR);
  } catch (const BoxError& e) {
    // Covers errors raised by ReadEntry itself, where the file still has to be removed and the
    // stream ended.
    if (fd >= 0 && state_ == kReading) fail(e.code());
    throw;
  }
  // A failing close may mean written data was lost, so the file is removed.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(target->c_str());
    EndStream();
    state_ = kNone;
    Raise(SystemErrorFromErrno(err));
  }
  try {
    // The CRC check happens here, after the data is on disk, so a mismatch must still unlink the
    // file.
    CloseEntry(target->c_str());
  } catch (...) {
    ::unlink(target->c_str());
    throw;
  }
  return true;
}

}  // namespace boxlink
