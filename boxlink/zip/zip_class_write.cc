// Writing a zip archive: entries begun, filled through the deflate stream
// or stored, finished with their sizes patched in, and cut off again when
// a file gives up or turns out not to shrink.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "boxlink.h"
#include "boxlink/base/box_error.h"
#include "boxlink/base/logger.h"
#include "boxlink/zip/zip_class.h"
#include "platform/text.h"

namespace boxlink {

bool CZipClass::OpenNewFile(CZipHeaderInfo& header, int level,
                            const char* source_path) {
  if (!storage_.IsOpen() || state_ != kNone || mode_ == kOpenReadOnly)
    return false;
  bool status_ok = true;
  if (source_path) {
    struct stat st;
    if (::stat(source_path, &st) == 0) {
      UnixToDosTime(st.st_mtime, &header.mod_date, &header.mod_time);
      uint32_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
      if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
      header.external_attributes = attr;
    } else {
      header.external_attributes = kAttrArchive;
      status_ok = false;
    }
  }
  for (char& c : header.name)
    if (c == '\\') c = '/';
  header.name = platform::Utf8ToCodePage(header.name);
  if (header.name.empty())
    header.name = "file" + std::to_string(dir_.entries.size());
  if (header.IsDirectory()) header.method = 0;
  if (!header.PrepareForWrite(level)) Raise(ZB_ERR_INTERNAL_ERROR);
  if (dir_.entries.size() >= 0xFFFF) Raise(ZB_ERR_FILE_TOO_LARGE);
  uint64_t offset = ZipPosition();
  if (offset > size_limit_) Raise(ZB_ERR_FILE_TOO_LARGE);

  std::vector<uint8_t> local = header.LocalHeader();
  local_header_pos_ = storage_.Position();
  storage_.Write(local.data(), local.size());
  header.extra_length = 0;
  header.disk_start = uint16_t(storage_.current_disk());
  header.local_header_offset = uint32_t(offset);
  dir_.entries.push_back(header);
  dir_.current = int(dir_.entries.size() - 1);
  written_ = true;

  info_.pending = 0;
  info_.crc = 0;
  info_.total_in = 0;
  info_.compressed_left = 0;
  state_ = kWriting;
  if (header.method == 8) {
    int rc = StartDeflate(level);
    if (rc != Z_OK) {
      DropCurrentEntry();
      Raise(uint32_t(rc));
    }
    info_.stream_open = true;
  }
  return status_ok;
}

void CZipClass::FlushTransfer() {
  if (info_.pending == 0) return;
  storage_.Write(info_.buffer.data(), info_.pending);
  info_.compressed_left += info_.pending;  // counts output while writing
  info_.pending = 0;
}

void CZipClass::DropCurrentEntry() {
  // Leaves the archive as it was before the entry began.
  EndStream();
  state_ = kNone;
  if (dir_.current >= 0) {
    dir_.entries.pop_back();
    dir_.current = -1;
  }
  storage_.Flush();
  storage_.file().Seek(local_header_pos_);
  storage_.file().Truncate(local_header_pos_);
}

void CZipClass::WriteNewFile(const void* data, uint32_t length) {
  if (state_ != kWriting) Raise(ZB_ERR_INTERNAL_ERROR);
  CZipHeaderInfo& h = dir_.entries[size_t(dir_.current)];
  if (h.IsDirectory()) return;
  if (info_.total_in + length > size_limit_) {
    DropCurrentEntry();
    Raise(ZB_ERR_FILE_TOO_LARGE);
  }
  info_.crc = uint32_t(::crc32(info_.crc, static_cast<const Bytef*>(data),
                               length));
  info_.total_in += length;
  if (h.method == 0) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
      size_t take = std::min<size_t>(length,
                                     CZipInfo::kTransferBufferSize - info_.pending);
      std::memcpy(info_.buffer.data() + info_.pending, p, take);
      info_.pending += take;
      p += take;
      length -= uint32_t(take);
      if (info_.pending == CZipInfo::kTransferBufferSize) FlushTransfer();
    }
    return;
  }
  z_stream& s = deflater_;
  s.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
  s.avail_in = length;
  while (s.avail_in > 0) {
    s.next_out = info_.buffer.data() + info_.pending;
    s.avail_out = uInt(CZipInfo::kTransferBufferSize - info_.pending);
    int rc = deflate(&s, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      CLogger::LogError("CZipClass::WriteNewFile - deflate", uint32_t(rc));
      DropCurrentEntry();
      Raise(uint32_t(rc));
    }
    info_.pending = CZipInfo::kTransferBufferSize - s.avail_out;
    if (info_.pending == CZipInfo::kTransferBufferSize) FlushTransfer();
  }
  if (info_.compressed_left > size_limit_) {
    DropCurrentEntry();
    Raise(ZB_ERR_FILE_TOO_LARGE);
  }
}

void CZipClass::CloseNewFile() {
  if (state_ != kWriting) return;
  CZipHeaderInfo& h = dir_.entries[size_t(dir_.current)];
  if (h.method == 8) {
    z_stream& s = deflater_;
    s.next_in = nullptr;
    s.avail_in = 0;
    for (;;) {
      s.next_out = info_.buffer.data() + info_.pending;
      s.avail_out = uInt(CZipInfo::kTransferBufferSize - info_.pending);
      int rc = deflate(&s, Z_FINISH);
      info_.pending = CZipInfo::kTransferBufferSize - s.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        CLogger::LogError("CZipClass::CloseNewFile - deflate", uint32_t(rc));
        DropCurrentEntry();
        Raise(uint32_t(rc));
      }
      FlushTransfer();
    }
  }
  FlushTransfer();
  // The stream stays for the next entry, reset there; Close ends it.
  info_.stream_open = false;
  uint64_t compressed = info_.compressed_left;
  // The next header's offset must fit too, or the archive could not be
  // finished: refuse this entry rather than write a broken directory.
  if (compressed > size_limit_ || info_.total_in > size_limit_ ||
      ZipPosition() > size_limit_) {
    DropCurrentEntry();
    Raise(ZB_ERR_FILE_TOO_LARGE);
  }
  h.crc32 = info_.crc;
  h.compressed_size = uint32_t(compressed);
  h.uncompressed_size = uint32_t(info_.total_in);
  storage_.Flush();
  uint64_t end = storage_.file().Position();
  std::vector<uint8_t> patch;
  Put32(patch, h.crc32);
  Put32(patch, h.compressed_size);
  Put32(patch, h.uncompressed_size);
  storage_.file().Seek(local_header_pos_ + 14);
  storage_.file().Write(patch.data(), patch.size());
  storage_.file().Seek(end);
  storage_.Flush();
  info_.compressed_left = 0;
  dir_.current = -1;
  state_ = kNone;
}

bool CZipClass::BeginFileEntry(const std::string& source_path,
                               const std::string& name, int level, int method) {
  CZipHeaderInfo h;
  h.name = name;
  h.method = uint16_t(method);
  if (!OpenNewFile(h, level, source_path.c_str())) {
    // An unreadable source must not pass for an empty file.
    int err = errno;
    if (state_ == kWriting) DropCurrentEntry();
    errno = err;
    return false;
  }
  return true;
}

void CZipClass::SwitchToStored() {
  CZipHeaderInfo& h = dir_.entries[size_t(dir_.current)];
  // Nothing was fed to the deflate stream: it stays for the next entry.
  info_.stream_open = false;
  h.method = 0;
  h.flags = 0;
  // Flags and method follow the version field of the local header.
  std::vector<uint8_t> patch;
  Put16(patch, h.flags);
  Put16(patch, h.method);
  storage_.Flush();
  uint64_t end = storage_.file().Position();
  storage_.file().Seek(local_header_pos_ + 6);
  storage_.file().Write(patch.data(), patch.size());
  storage_.file().Seek(end);
}

void CZipClass::DropLastEntry(uint64_t local_header_pos) {
  storage_.Flush();
  storage_.file().Seek(local_header_pos);
  storage_.file().Truncate(local_header_pos);
  dir_.entries.pop_back();
}

void CZipClass::CopyEntryData(CZipFile& in, uint8_t* buf, size_t n,
                              uint32_t buffer_size) {
  try {
    while (n > 0) {
      WriteNewFile(buf, uint32_t(n));
      if (interrupt_) interrupt_();
      n = in.Read(buf, buffer_size);
    }
  } catch (...) {
    if (state_ == kWriting) DropCurrentEntry();
    throw;
  }
  CloseNewFile();
}

bool CZipClass::AddNewFile(const std::string& source_path,
                           const std::string& name, int level,
                           uint32_t buffer_size) {
  if (!BeginFileEntry(source_path, name, level, 8)) return false;
  if (dir_.entries.back().IsDirectory()) {
    CloseNewFile();
    return true;
  }
  const uint64_t header_pos = local_header_pos_;
  CZipFile in;
  auto buf = std::make_unique_for_overwrite<uint8_t[]>(buffer_size);
  size_t n = 0;
  try {
    if (interrupt_) interrupt_();
    in.Open(source_path, CZipFile::Mode::kRead);
    n = in.Read(buf.get(), buffer_size);
    // The sample ends the first chunk, past the header most file formats
    // start with. A level-9 deflate of page images or of members that are
    // archives already costs a full pass over them and gains nothing.
    if (n >= kStoreProbeBytes &&
        !DeflateShrinks(buf.get() + n - kStoreProbeBytes, kStoreProbeBytes))
      SwitchToStored();
  } catch (...) {
    if (state_ == kWriting) DropCurrentEntry();
    throw;
  }
  CopyEntryData(in, buf.get(), n, buffer_size);

  const CZipHeaderInfo& done = dir_.entries.back();
  if (done.method == 8 && done.uncompressed_size >= kStoreProbeBytes &&
      done.compressed_size >= done.uncompressed_size) {
    // The sample misled: deflate made the file no smaller. The same entry
    // again, stored.
    DropLastEntry(header_pos);
    if (!BeginFileEntry(source_path, name, level, 0)) return false;
    try {
      in.Seek(0);
      n = in.Read(buf.get(), buffer_size);
    } catch (...) {
      DropCurrentEntry();
      throw;
    }
    CopyEntryData(in, buf.get(), n, buffer_size);
  }
  return true;
}

}  // namespace boxlink
