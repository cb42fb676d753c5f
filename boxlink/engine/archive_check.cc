/*
 * Checks a backup archive by reading every member through to the end without restoring anything.
 * It first probes the file's end record so that a cut-off file is told apart from a non-archive.
 * It then checks each local header against the directory and refuses entries whose data overlap.
 * Next it reads the index, which says which boxes must have members, and walks every entry.
 * Scrambled and encrypted members are copied into a private scratch folder, decrypted and
 * unscrambled there, then opened and walked in turn, and box members have their tree checked. The
 * first finding is thrown as a CheckFailure, which CheckArchive turns into the result along with
 * the counts gathered so far; zbBoxVerifyArchive adapts the events, progress and result struct for
 * the C interface.
 */
#include "boxlink/engine/archive_check.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <zlib.h>

#include "boxlink/base/box_error.h"
#include "boxlink/base/event_handle.h"
#include "boxlink/base/logger.h"
#include "boxlink/base/marker_file.h"
#include "boxlink/base/tree_names.h"
#include "boxlink/engine/box_tree_check.h"
#include "boxlink/engine/crypto_module.h"
#include "boxlink/engine/encrypt.h"
#include "boxlink/engine/index_reader.h"
#include "boxlink/engine/layout.h"
#include "boxlink/engine/zip_utility.h"
#include "boxlink/zip/zip_class.h"
#include "boxlink/zip/zip_safe_path.h"
#include "boxlink/zip/zip_utls.h"
#include "platform/env.h"
#include "platform/event.h"
#include "platform/text.h"

namespace boxlink {
namespace {

namespace fs = std::filesystem;

// The first finding; thrown to the top of the check.
struct CheckFailure {
  uint32_t kind;
  uint32_t code;
  std::string member;
  std::string detail;
  // Stays ZB_VERIFY_NO_BOX unless a finding concerns a box; WalkNested fills it in as the throw
  // passes through a box's member.
  uint32_t box = ZB_VERIFY_NO_BOX;
};

// Every finding leaves through this throw. Unwinding runs the ScratchFile and ScratchFolder
// destructors, so the copies made so far are removed.
[[noreturn]] void Stop(uint32_t kind, uint32_t code, std::string member, std::string detail,
                       uint32_t box = ZB_VERIFY_NO_BOX) {
  throw CheckFailure{kind, code, std::move(member), std::move(detail), box};
}

// The archive's own label is empty, so its entries appear under their bare names; a deeper entry
// gets its container's label, the separator, and its own name.
std::string Nested(const std::string& outer, const std::string& inner) {
  return outer.empty() ? inner : outer + kNestedSeparator + inner;
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view tail) {
  // The size test comes first so that substr is never given a start past the end of s.
  return s.size() >= tail.size() &&
         platform::EqualsIgnoreCase(s.substr(s.size() - tail.size()), tail);
}

std::string Bytes(uint64_t n) { return std::to_string(n) + " bytes"; }

// The private folder of one check, removed with everything in it.
class ScratchFolder {
 public:
  // mkdtemp replaces the X's in place, which is why the template is built in a mutable string. A
  // failure maps errno to the system code and counts as the check's own trouble, not the
  // archive's.
  explicit ScratchFolder(const std::string& parent) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string templ = parent + "/.zelt-verify-XXXXXX";
    if (!::mkdtemp(templ.data()))
      Stop(ZB_VERIFY_NOT_CHECKED, SystemErrorFromErrno(errno), "",
           "no folder for the check's copies can be made in " + parent);
    path_ = templ;
  }
  // Deleting the whole tree also removes any copy a ScratchFile failed to unlink.
  ~ScratchFolder() { CZipUtility::DeleteTree(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The counter is never reset, so every name in the folder is unique: the first call gives
  // ".../m1.zip" (or .tnb/.tnbe), the next "m2", and so on.
  std::string NewName(std::string_view extension) {
    return path_ + "/m" + std::to_string(++count_) + std::string(extension);
  }

 private:
  std::string path_;
  unsigned count_ = 0;
};

// A copy in the scratch folder, removed when done with.
class ScratchFile {
 public:
  explicit ScratchFile(std::string path) : path_(std::move(path)) {}
  ~ScratchFile() { Remove(); }
  // The source is left with an empty path, so only one object ever unlinks the file.
  ScratchFile(ScratchFile&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  // The file held before is removed first. Decrypt relies on this, since assigning the plain copy
  // deletes the sealed one.
  ScratchFile& operator=(ScratchFile&& o) noexcept {
    Remove();
    path_ = std::exchange(o.path_, {});
    return *this;
  }
  const std::string& path() const { return path_; }
  // The file moved to another name (a rename done by someone else).
  void Renamed(std::string path) { path_ = std::move(path); }

 private:
  void Remove() {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
  }
  std::string path_;
};

// What the end of an archive file says, when an end record ends exactly
// where the file does: an archive this system wrote ends that way.
struct EndFacts {
  uint64_t length = 0;
  bool found = false;
  uint32_t directory_size = 0;
};

// Reads at most kMaxEndSearch bytes from the end of the file and looks for an end record whose
// comment length (the 16-bit field at offset 20) makes it end exactly at the last byte. A file
// shorter than one record reports found = false.
EndFacts ProbeEnd(CZipFile& file) {
  EndFacts facts;
  facts.length = file.Length();
  if (facts.length < kEndRecordSize) return facts;
  const uint64_t span = std::min<uint64_t>(facts.length, CZipMainDir::kMaxEndSearch);
  std::vector<uint8_t> tail(span);
  file.Seek(facts.length - span);
  file.ReadExact(tail.data(), span);
  // Counts down from the last place a record fits, so the record nearest the end is tried first;
  // the i-- > 0 form reaches 0 without wrapping the unsigned index.
  for (size_t i = size_t(span - kEndRecordSize) + 1; i-- > 0;) {
    const uint8_t* rec = tail.data() + i;
    if (Get32(rec) != kEndSignature || i + kEndRecordSize + Get16(rec + 20) != span) continue;
    // A record whose directory cannot lie in front of it is not the end
    // of this file (it may be a scrambled member's, where the file was cut
    // off after it).
    const uint64_t position = facts.length - span + i;
    // The directory's size (offset 12) plus its start (offset 16) must not reach past the record's
    // own position.
    if (uint64_t(Get32(rec + 12)) + Get32(rec + 16) > position) continue;
    facts.found = true;
    facts.directory_size = Get32(rec + 12);
    return facts;
  }
  return facts;
}

bool LocalSignatureAt(CZipFile& file, uint64_t at) {
  uint8_t sig[4];
  // Checks the bounds before seeking, so a short file gives false rather than a read error.
  if (at + sizeof sig > file.Length()) return false;
  file.Seek(at);
  file.ReadExact(sig, sizeof sig);
  return Get32(sig) == kLocalSignature;
}

// How a member travels: plain, scrambled (".tnb"), or scrambled and then
// encrypted (".tnbe").
enum class Form { kPlain, kScrambled, kSealed };

// What a container's entries are to the check.
enum class Role {
  kArchive,   // the archive itself
  kData,      // DATA.zip: box members of the shared layout
  kDatabase,  // Database.tnb: the box descriptors
  kBox,       // a box's member: its tree is checked
  kOther,     // any other nested member: its entries are read
};

// Progress over the archive's bytes: each piece of work stands for a
// stretch of them, which nested work divides further.
struct Stretch {
  double from = 0, to = 0;
  // Maps fractions of this stretch onto its bytes. {0,100}.Part(0.5,1) is {50,100}, and that
  // stretch's Part(0,0.5) is {50,75}.
  Stretch Part(double a, double b) const {
    return {from + (to - from) * a, from + (to - from) * b};
  }
};

class Checker {
 public:
  // Passes the library names to CEncrypt up front, before any decryption can be asked of it.
  Checker(std::string archive, const ArchiveCheckOptions& options)
      : archive_(std::move(archive)), options_(options) {
    encrypt_.SetEncryptDllName(options.cipher_library.c_str());
    encrypt_.SetHashDllName(options.hash_library.c_str());
  }

  // Counts are kept as far as the check got; a finding is thrown.
  void Run();
  const ArchiveCheckResult& counts() const { return counts_; }

 private:
  // All entry reads share buffer_, which is allocated once at this size.
  static constexpr uint32_t kChunk = 65536;
  using Sink = std::function<void(const uint8_t*, size_t)>;

  // One per box the index lists. Its names are in the order the restore tries them, and found is
  // set once AssignBoxes matches any of them.
  struct ExpectedBox {
    uint32_t box;
    std::vector<std::string> names;  // as the restore looks for them
    bool found = false;
  };

  void CheckCancel();
  void Report(const std::string& member, double at);
  [[noreturn]] void Unreadable(uint32_t code, const std::string& member, bool archive_file,
                               const std::string& detail);
  [[noreturn]] void Failed(uint32_t code, const std::string& member, bool archive_file,
                           const std::string& detail);

  void OpenContainer(CZipClass& zip, const std::string& path, const std::string& label,
                     bool archive_file, bool sealed);
  void CheckHeaders(const CZipClass& zip, const std::string& path, const std::string& label,
                    bool archive_file);
  std::string EntryName(const CZipClass& zip, size_t i) const;
  void ReadWhole(CZipClass& zip, size_t i, const std::string& label, bool archive_file,
                 const Stretch& stretch, const Sink& sink);
  ScratchFile CopyOut(CZipClass& zip, size_t i, const std::string& label, bool archive_file,
                      Form form, bool bounded, const Stretch& stretch);
  void Decrypt(ScratchFile* file, const std::string& label, std::string_view plain_extension,
               uint32_t box);
  [[noreturn]] void DecryptFailed(uint32_t code, const std::string& label, uint32_t box);
  // Intact encrypted data (its CRC matched) that does not open was sealed
  // with another key: another password, unless the key here was made
  // without the digest library.
  [[noreturn]] void WrongKey(const std::string& label, const std::string& detail, uint32_t box);

  void ReadIndex(CZipClass& archive, const Stretch& stretch);
  std::map<size_t, uint32_t> AssignBoxes(const CZipClass& zip);
  // Reads every entry of an open container whose headers were checked.
  void Walk(CZipClass& zip, const std::string& label, Role role, bool archive_file, uint32_t box,
            const Stretch& stretch);
  void WalkNested(CZipClass& zip, size_t i, const std::string& label, bool archive_file,
                  Form form, Role role, uint32_t box, const Stretch& stretch);
  void CheckMissing();

  const std::string archive_;
  const ArchiveCheckOptions& options_;
  std::unique_ptr<ScratchFolder> scratch_;
  CEncrypt encrypt_;
  std::unique_ptr<uint8_t[]> buffer_ = std::make_unique<uint8_t[]>(kChunk);
  // Starts at 1 so that Report never divides by zero before Run sets it to the archive's length.
  double total_ = 1;

  // What the index and the archive's directory say.
  long index_entry_ = -1;
  long data_entry_ = -1;
  long database_entry_ = -1;
  std::string data_label_;
  DeviceLayout layout_ = DeviceLayout::kClassic;
  bool boxes_expected_ = false;  // a Backup.XML index: boxes have members
  std::vector<ExpectedBox> expected_;
  bool database_read_ = false;
  std::set<std::string> descriptors_;  // bare names in Database.tnb, lower case
  std::string database_label_;

  ArchiveCheckResult counts_;
};

// The callback signals a cancel by throwing. A BoxError keeps its code, and anything else is
// reported as cancelled. The call is made before each entry and each chunk, so a cancel takes
// effect within one chunk.
void Checker::CheckCancel() {
  if (!options_.check_cancel) return;
  try {
    options_.check_cancel();
  } catch (const BoxError& e) {
    Stop(ZB_VERIFY_NOT_CHECKED, e.code(), "", "the check was stopped");
  } catch (...) {
    Stop(ZB_VERIFY_NOT_CHECKED, ZB_ERR_CANCELLED, "", "the check was stopped");
  }
}

void Checker::Report(const std::string& member, double at) {
  // Clamping keeps rounding in the nested stretches from reporting past the total.
  if (options_.progress)
    options_.progress(member, uint64_t(std::clamp(at, 0.0, total_)), uint64_t(total_));
}

void Checker::Unreadable(uint32_t code, const std::string& member, bool archive_file,
                         const std::string& detail) {
  // The archive's own file cannot be read; a copy of the check's own that
  // cannot is the check's trouble, not the archive's.
  if (archive_file) Stop(ZB_VERIFY_UNREADABLE, code, member, detail);
  // Reached only for a copy, since the archive_file branch above never returns.
  Stop(ZB_VERIFY_NOT_CHECKED, code, member, "its copy cannot be read");
}

// A failure of the zip reader: damaged data, no memory, or a file error.
void Checker::Failed(uint32_t code, const std::string& member, bool archive_file,
                     const std::string& detail) {
  // The reader's internal error means the data did not check out. Negative codes are zlib's: the
  // out-of-memory case is checked before the rest, which count as a broken stream. Anything left
  // goes to Unreadable, which tells the archive's own file apart from the check's copy.
  if (code == ZB_ERR_INTERNAL_ERROR) Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, member, detail);
  if (static_cast<int32_t>(code) < 0) {
    if (static_cast<int32_t>(code) == Z_MEM_ERROR)
      Stop(ZB_VERIFY_NOT_CHECKED, ZB_ERR_NOT_ENOUGH_MEMORY, member, "no memory to inflate it");
    Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, member, "its compressed data is broken");
  }
  if (code == ZB_ERR_NOT_ENOUGH_MEMORY)
    Stop(ZB_VERIFY_NOT_CHECKED, code, member, "no memory to read it");
  Unreadable(code, member, archive_file, "cannot be read");
}

// Probes the file's first and last bytes before CZipClass opens it, so that an empty file, a
// cut-off archive, a non-archive and a directory of absurd size each get their own finding.
void Checker::OpenContainer(CZipClass& zip, const std::string& path, const std::string& label,
                            bool archive_file, bool sealed) {
  // Nested members that do not read as archives: after a decryption that
  // went through, the key was not the one they were sealed with.
  auto not_zip = [&](const std::string& detail) {
    // WrongKey never returns, and it also throws when the digest library cannot be loaded. A
    // nested member that is not sealed counts as damaged.
    if (sealed) WrongKey(label, "does not decrypt to an archive with this password", ZB_VERIFY_NO_BOX);
    Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, label, detail);
  };
  CZipFile file;
  EndFacts end;
  bool starts_as_zip = false;
  try {
    file.Open(path, CZipFile::Mode::kRead);
    end = ProbeEnd(file);
    starts_as_zip = LocalSignatureAt(file, 0);
  } catch (const BoxError& e) {
    Unreadable(e.code(), label, archive_file, "cannot be read");
  }
  if (end.length == 0) {
    if (archive_file) Stop(ZB_VERIFY_NOT_ARCHIVE, ZB_ERR_FILE_CORRUPT, label, "is empty");
    not_zip("is empty");
  }
  if (!end.found) {
    if (archive_file && starts_as_zip)
      Stop(ZB_VERIFY_TRUNCATED, ZB_ERR_HANDLE_EOF, label,
           "ends before its directory: the file was cut short");
    if (archive_file) Stop(ZB_VERIFY_NOT_ARCHIVE, ZB_ERR_FILE_CORRUPT, label, "is not a zip archive");
    not_zip("is not a zip archive");
  }
  // This is refused from the end record alone, before CZipClass reads a directory of that size.
  if (end.directory_size > kMaxDirectoryBytes)
    Stop(ZB_VERIFY_UNSAFE, ZB_ERR_FILE_TOO_LARGE, label,
         "declares a directory of " + Bytes(end.directory_size) + ", more than archives hold");
  try {
    zip.Open(path, CZipClass::kOpenReadOnly);
  } catch (const BoxError& e) {
    if (e.code() != ZB_ERR_INTERNAL_ERROR) Unreadable(e.code(), label, archive_file, "cannot be read");
    if (archive_file) Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, label, "its directory is damaged");
    not_zip("its directory is damaged");
  }
  // The amount by which the directory's offsets must be shifted to land in this file; it is 0 for
  // an archive that begins at the file's first byte.
  const uint64_t before = zip.directory().bytes_before_zip;
  if (before == 0) return;
  // The directory found begins later than the file: the end of a member
  // that is itself an archive, where the file was cut off after it.
  bool inner = false;
  // A read error here just means no inner archive was found, and the fuller finding below still
  // follows.
  try {
    inner = starts_as_zip && LocalSignatureAt(file, before);
  } catch (const BoxError&) {
  }
  if (archive_file && inner)
    Stop(ZB_VERIFY_TRUNCATED, ZB_ERR_HANDLE_EOF, label,
         "ends inside one of its members: the file was cut short");
  if (archive_file) Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, label, "its directory's offset is wrong");
  not_zip("its directory's offset is wrong");
}

std::string Checker::EntryName(const CZipClass& zip, size_t i) const {
  CZipHeaderInfo h;
  zip.GetFileInfo(h, i);
  return h.name;
}

// Every entry's local header against the directory, and the stretches of
// the file they claim: entries that share their data (one compressed
// stream behind many entries: a zip bomb) are refused before any is read.
void Checker::CheckHeaders(const CZipClass& zip, const std::string& path,
                           const std::string& label, bool archive_file) {
  // Reopens the file on its own handle, then reads each entry's local header and name and compares
  // the signature, method (offset 8), name length (26) and name with the directory. The CRC and
  // sizes (offsets 14, 18, 22) are compared only when flag bit 3 (offset 6) is clear, since with
  // that bit set they follow the data instead.
  const CZipMainDir& dir = zip.directory();
  struct Claim {
    uint64_t from, to;
    size_t entry;
  };
  std::vector<Claim> claims;
  claims.reserve(dir.entries.size());
  CZipFile file;
  try {
    file.Open(path, CZipFile::Mode::kRead);
  } catch (const BoxError& e) {
    Unreadable(e.code(), label, archive_file, "cannot be read");
  }
  const uint64_t length = file.Length();
  std::string name;
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const CZipHeaderInfo& h = dir.entries[i];
    const std::string member = Nested(label, EntryName(zip, i));
    const uint64_t at = dir.bytes_before_zip + h.local_header_offset;
    uint8_t local[kLocalHeaderSize];
    // An entry whose header would run past the end counts as a mismatch. The && below keeps its
    // unread buffer from being examined.
    bool matches = at + kLocalHeaderSize + h.name_length <= length;
    try {
      if (matches) {
        file.Seek(at);
        file.ReadExact(local, sizeof local);
        name.resize(h.name_length);
        file.ReadExact(name.data(), name.size());
      }
    } catch (const BoxError& e) {
      Unreadable(e.code(), member, archive_file, "cannot be read");
    }
    matches = matches && Get32(local) == kLocalSignature && Get16(local + 8) == h.method &&
              Get16(local + 26) == h.name_length && name == h.name;
    if (matches && !(Get16(local + 6) & 8))
      matches = Get32(local + 14) == h.crc32 && Get32(local + 18) == h.compressed_size &&
                Get32(local + 22) == h.uncompressed_size;
    if (!matches)
      Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, member, "its local header does not match the directory");
    // The span one entry claims: local header, name, local extra field (offset 28) and compressed
    // data. An entry at 100 with a 30-byte header, a 10-byte name, no extra field and 500
    // compressed bytes claims [100, 640).
    claims.push_back({at, at + kLocalHeaderSize + h.name_length + Get16(local + 28) +
                              h.compressed_size, i});
  }
  // Once the claims are sorted by start, any overlap also shows between neighbours, so checking
  // adjacent pairs finds the first one.
  std::sort(claims.begin(), claims.end(),
            [](const Claim& a, const Claim& b) { return a.from < b.from; });
  for (size_t k = 1; k < claims.size(); ++k) {
    if (claims[k].from >= claims[k - 1].to) continue;
    Stop(ZB_VERIFY_UNSAFE, ZB_ERR_FILE_TOO_LARGE, Nested(label, EntryName(zip, claims[k].entry)),
         "shares its data with " + EntryName(zip, claims[k - 1].entry));
  }
}

// Reads an entry whole, handing its bytes to sink; the CRC is checked at
// the end.
void Checker::ReadWhole(CZipClass& zip, size_t i, const std::string& label, bool archive_file,
                        const Stretch& stretch, const Sink& sink) {
  // Counts the member before opening it, so the counts include the member a finding stops on.
  CheckCancel();
  const CZipHeaderInfo& h = zip.directory().entries[i];
  ++counts_.members;
  Report(label, stretch.from);
  try {
    if (!zip.OpenEntry(i)) Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, label, "cannot be opened");
  } catch (const BoxError& e) {
    Failed(e.code(), label, archive_file, "its local header does not match the directory");
  }
  // Whatever ends the reading early, the entry is closed again (without a
  // CRC check: not all of it was read).
  struct Closer {
    CZipClass& zip;
    bool armed = true;
    // This runs while a finding is unwinding the stack, so its own errors are swallowed; a second
    // throw from a destructor would end the program.
    ~Closer() {
      if (!armed) return;
      try {
        zip.CloseEntry();
      } catch (...) {
      }
    }
  } closer{zip};
  uint64_t done = 0;
  // An empty entry divides by 1, so its progress stays at the start of its stretch.
  const double size = h.uncompressed_size ? double(h.uncompressed_size) : 1.0;
  for (;;) {
    CheckCancel();
    uint32_t n = 0;
    try {
      n = zip.ReadEntry(buffer_.get(), kChunk);
    } catch (const BoxError& e) {
      Failed(e.code(), label, archive_file, "its data is cut short or runs on too long");
    }
    if (n == 0) break;
    done += n;
    if (sink) sink(buffer_.get(), n);
    Report(label, stretch.Part(0, double(done) / size).to);
  }
  // A short read is reported as such before the CRC check could report it as a mismatch.
  if (done != h.uncompressed_size)
    Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, label, "holds fewer bytes than its directory says");
  // Disarmed so that the closing, which checks the CRC, happens here and its error is reported as
  // a finding.
  closer.armed = false;
  try {
    zip.CloseEntry();
  } catch (const BoxError& e) {
    Failed(e.code(), label, archive_file, "its CRC does not match its data");
  }
}

ScratchFile Checker::CopyOut(CZipClass& zip, size_t i, const std::string& label,
                             bool archive_file, Form form, bool bounded, const Stretch& stretch) {
  const CZipHeaderInfo& h = zip.directory().entries[i];
  const uint64_t declared = h.uncompressed_size;
  // When bounded, refuses a member whose declared size exceeds kMaxNestedExpansion times its
  // stored size plus kNestedExpansionSlack, before any byte is copied.
  if (bounded && declared > kMaxNestedExpansion * h.compressed_size + kNestedExpansionSlack)
    Stop(ZB_VERIFY_UNSAFE, ZB_ERR_FILE_TOO_LARGE, label,
         "declares " + Bytes(declared) + " from " + Bytes(h.compressed_size) +
             " stored, more than a member expands");
  // An encrypted member is there twice for a moment: sealed and opened.
  const uint64_t needed = form == Form::kSealed ? 2 * declared : declared;
  std::optional<uint64_t> free_bytes = FreeSpace(scratch_->path());
  // When the free space cannot be found, the copy is attempted anyway.
  if (free_bytes && *free_bytes < needed)
    Stop(ZB_VERIFY_NOT_CHECKED, ZB_ERR_DISK_FULL, label,
         "its copy needs " + Bytes(needed) + " in " + scratch_->path() + ", where " +
             Bytes(*free_bytes) + " are free");
  // The extension tells Decrypt and WalkNested which renames follow: .tnbe to .tnb, then .tnb to
  // .zip.
  const char* extension = form == Form::kSealed      ? ".tnbe"
                          : form == Form::kScrambled ? ".tnb"
                                                     : ".zip";
  ScratchFile copy(scratch_->NewName(extension));
  CZipFile out;
  try {
    out.Open(copy.path(), CZipFile::Mode::kCreateNew);
  } catch (const BoxError& e) {
    Stop(ZB_VERIFY_NOT_CHECKED, e.code(), label, "no copy of it can be made");
  }
  ReadWhole(zip, i, label, archive_file, stretch, [&](const uint8_t* data, size_t n) {
    try {
      out.Write(data, n);
    } catch (const BoxError& e) {
      Stop(ZB_VERIFY_NOT_CHECKED, e.code(), label, "its copy cannot be written");
    }
  });
  // Closed before returning, so the next open sees all of the copy's bytes.
  out.Close();
  return copy;
}

void Checker::DecryptFailed(uint32_t code, const std::string& label, uint32_t box) {
  // Each Stop throws, so no case falls through. Only the internal error, meaning the decryption
  // ran but its output did not check out, reaches WrongKey.
  switch (code) {
    case ZB_ERR_INVALID_PARAMETER:
      Stop(ZB_VERIFY_NOT_CHECKED, code, label, "opening it needs the cipher library", box);
    case ZB_ERR_MOD_NOT_FOUND:
    case ZB_ERR_PROC_NOT_FOUND:
      Stop(ZB_VERIFY_NOT_CHECKED, code, label,
           "the cipher library " + options_.cipher_library + " cannot be used", box);
    case ZB_ERR_INTERNAL_ERROR:
      break;
    default:
      Stop(ZB_VERIFY_NOT_CHECKED, code, label, "it cannot be decrypted here", box);
  }
  WrongKey(label, "does not decrypt with this password", box);
}

void Checker::WrongKey(const std::string& label, const std::string& detail, uint32_t box) {
  // The digest library is loaded here to tell an unusable digest library apart from a wrong
  // password. Only when its MD5 entry is found is the password blamed.
  std::unique_ptr<CryptoModule> digest = CryptoModule::Load(options_.hash_library);
  if (!digest || !digest->Find<MD5_entryFn>(kMd5Entry))
    Stop(ZB_VERIFY_NOT_CHECKED, ZB_ERR_MOD_NOT_FOUND, label,
         "the digest library " + options_.hash_library + " cannot be used", box);
  Stop(ZB_VERIFY_WRONG_PASSWORD, ZB_ERR_INVALID_PASSWORD, label, detail, box);
}

void Checker::Decrypt(ScratchFile* file, const std::string& label,
                      std::string_view plain_extension, uint32_t box) {
  const std::string& sealed = file->path();
  // Replaces the sealed copy's extension: ".../m3.tnbe" becomes ".../m3.tnb", and the index
  // becomes ".xml".
  std::string plain = sealed.substr(0, sealed.rfind('.')) + std::string(plain_extension);
  // An empty password means the built-in archive password.
  const std::string password =
      options_.password.empty() ? std::string(kArchivePassword) : options_.password;
  // A failed decryption leaves no output behind.
  uint32_t rc = encrypt_.fnDecryptFile(sealed.c_str(), plain.c_str(), password.c_str());
  // The assignment that follows unlinks the sealed copy and keeps the plain one.
  if (rc) DecryptFailed(rc, label, box);
  *file = ScratchFile(std::move(plain));
}

// --- the index --------------------------------------------------------------

void Checker::ReadIndex(CZipClass& archive, const Stretch& stretch) {
  // The order the restore's GetZipFileType asks in.
  const bool plain_first = HasMarkerFile(kMarkerNoEncryption);
  struct Kind {
    const char* name;
    uint32_t type;
  };
  const std::vector<Kind> order =
      plain_first ? std::vector<Kind>{{"Backup.XML", ZB_INDEX_BACKUP_XML},
                                      {"Archive.XML", ZB_INDEX_ARCHIVE_XML}}
                  : std::vector<Kind>{{"Backup.XMLe", ZB_INDEX_BACKUP_XMLE},
                                      {"Archive.XML", ZB_INDEX_ARCHIVE_XML},
                                      {"Backup.XML", ZB_INDEX_BACKUP_XML}};
  uint32_t type = ZB_INDEX_NONE;
  for (const Kind& k : order) {
    for (size_t i = 0; i < archive.GetCount() && index_entry_ < 0; ++i)
      if (platform::EqualsIgnoreCase(BareName(EntryName(archive, i)), k.name))
        index_entry_ = long(i);
    if (index_entry_ >= 0) {
      type = k.type;
      break;
    }
  }
  if (index_entry_ < 0)
    Stop(ZB_VERIFY_UNKNOWN_INDEX, ZB_ERR_FILE_CORRUPT, "",
         plain_first ? "holds no index (Backup.XML or ARCHIVE.XML)"
                     : "holds no index (Backup.XMLe, Backup.XML or ARCHIVE.XML)");
  const size_t i = size_t(index_entry_);
  const std::string label = EntryName(archive, i);
  counts_.index_type = type;
  const bool sealed = type == ZB_INDEX_BACKUP_XMLE;
  // Sealing adds at most a block to each chunk.
  const uint64_t limit = sealed ? kMaxIndexBytes + kMaxIndexBytes / 65536 + 32 : kMaxIndexBytes;
  // The declared size is checked before anything is copied, so an oversized index is refused
  // without being read.
  if (archive.directory().entries[i].uncompressed_size > limit)
    Stop(ZB_VERIFY_BAD_CONTENT, ZB_ERR_INVALID_DATA, label,
         "is larger than an index can be (" + Bytes(kMaxIndexBytes) + ")");
  ScratchFile copy = CopyOut(archive, i, label, true, sealed ? Form::kSealed : Form::kPlain,
                             /*bounded=*/false, stretch);
  if (sealed) Decrypt(&copy, label, ".xml", ZB_VERIFY_NO_BOX);

  BackupIndexInfo info{};
  std::vector<BackupIndexBox> boxes;
  try {
    // A Backup.XMLe is read as a Backup.XML once decrypted.
    ReadIndexFile(copy.path(), type == ZB_INDEX_ARCHIVE_XML ? ZB_INDEX_ARCHIVE_XML
                                                           : ZB_INDEX_BACKUP_XML,
                  &info, &boxes);
  } catch (const BoxError& e) {
    switch (e.code()) {
      case ZB_ERR_INVALID_DATA:
        // For a sealed index, XML that does not parse is taken as the sign of a wrong key, and
        // WrongKey never returns.
        if (sealed) WrongKey(label, "does not decrypt to an index with this password", ZB_VERIFY_NO_BOX);
        Stop(ZB_VERIFY_BAD_CONTENT, ZB_ERR_INVALID_DATA, label, "is not readable XML");
      case ZB_ERR_BAD_FORMAT:
        Stop(ZB_VERIFY_BAD_CONTENT, ZB_ERR_BAD_FORMAT, label,
             "lacks an element or box that the restore reads");
      case ZB_ERR_UNKNOWN_PRODUCT:
        Stop(ZB_VERIFY_UNKNOWN_INDEX, ZB_ERR_UNKNOWN_PRODUCT, label,
             "names \"" + std::string(info.Version) + "\", a device this system does not know");
      default:
        Stop(ZB_VERIFY_NOT_CHECKED, e.code(), label, "cannot be read here");
    }
  }
  // An Archive.XML lists no boxes, so boxes_expected_ stays false and CheckMissing does nothing.
  if (type == ZB_INDEX_ARCHIVE_XML) return;
  boxes_expected_ = true;
  counts_.boxes = uint32_t(boxes.size());
  layout_ = ClassifyLayout(info.Version).layout;
  counts_.layout = layout_ == DeviceLayout::kShared    ? ZB_LAYOUT_SHARED
                   : layout_ == DeviceLayout::kStorage ? ZB_LAYOUT_STORAGE
                                                       : ZB_LAYOUT_CLASSIC;
  for (const BackupIndexBox& b : boxes) {
    ExpectedBox e{b.BoxNo, {}};
    if (layout_ == DeviceLayout::kStorage) {
      // Sealed first, unless this machine writes plain members; either way
      // the other form is the fallback (as the restore's ExtractBox).
      std::string plain = tree::StorageBoxFolder(b.BoxNo) + ".tnb";
      e.names = plain_first ? std::vector<std::string>{plain, plain + "e"}
                            : std::vector<std::string>{plain + "e", plain};
    } else {
      e.names = {tree::BoxFolder(b.BoxNo) + ".tnb"};
    }
    expected_.push_back(std::move(e));
  }
}

// Which entries of the container box members come from are the members of
// which boxes: the first entry of a name the restore looks for.
std::map<size_t, uint32_t> Checker::AssignBoxes(const CZipClass& zip) {
  // Names are compared by their lower-cased bare form.
  std::vector<std::string> bare(zip.GetCount());
  for (size_t i = 0; i < bare.size(); ++i)
    bare[i] = platform::ToLowerAscii(BareName(EntryName(zip, i)));
  std::map<size_t, uint32_t> owners;
  for (ExpectedBox& e : expected_) {
    for (const std::string& name : e.names) {
      auto it = std::find(bare.begin(), bare.end(), platform::ToLowerAscii(name));
      if (it == bare.end()) continue;
      // emplace keeps the first owner when two boxes name the same entry; the break stops at the
      // first name found, so the preferred form wins over the fallback.
      owners.emplace(size_t(it - bare.begin()), e.box);
      e.found = true;
      break;
    }
  }
  return owners;
}

// --- walking the members ----------------------------------------------------

void Checker::Walk(CZipClass& zip, const std::string& label, Role role, bool archive_file,
                   uint32_t box, const Stretch& stretch) {
  const CZipMainDir& dir = zip.directory();
  // Box members come from DATA.zip when the archive has one, else from the
  // archive itself.
  std::map<size_t, uint32_t> owners;
  // Box owners are looked up only in the container that holds box members.
  if (role == Role::kData || (role == Role::kArchive && data_entry_ < 0)) owners = AssignBoxes(zip);
  std::unique_ptr<BoxTreeCheck> tree;
  if (role == Role::kBox)
    tree = std::make_unique<BoxTreeCheck>(
        layout_, layout_ == DeviceLayout::kStorage ? tree::StorageBoxFolder(box)
                                                   : tree::BoxFolder(box));

  double total = 0;
  // Each entry weighs its compressed size plus 1, so empty entries still move the progress. With
  // entries of 0 and 99 bytes the total is 101: the first gets [0, 1/101] of the stretch and the
  // second gets the rest.
  for (const CZipHeaderInfo& h : dir.entries) total += double(h.compressed_size) + 1;
  double at = 0;
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const CZipHeaderInfo& h = dir.entries[i];
    const double weight = double(h.compressed_size) + 1;
    const Stretch part = stretch.Part(at / total, (at + weight) / total);
    at += weight;
    const std::string name = EntryName(zip, i);
    const std::string member = Nested(label, name);
    // The name is checked against "/" as the target folder, so any name that climbs out of its
    // folder is refused before being read.
    if (!SafeEntryPath("/", name))
      Stop(ZB_VERIFY_UNSAFE, ZB_ERR_BAD_PATHNAME, member,
           "its name would place it outside the folder it is unpacked into");
    if (role == Role::kArchive && long(i) == index_entry_) continue;  // read already
    // The tree sees every entry, folders included, before its content is judged.
    if (tree) tree->AddEntry(name);
    if (zip.IsFileDirectory(i)) {
      ReadWhole(zip, i, member, archive_file, part, {});
      continue;
    }
    const std::string bare = BareName(name);
    if (role == Role::kBox) {
      // Members the tree does not need are still read whole, so that their CRC is checked.
      if (!tree->WantsContent(name)) {
        ReadWhole(zip, i, member, archive_file, part, {});
        continue;
      }
      std::string content;
      ReadWhole(zip, i, member, archive_file, part, [&](const uint8_t* p, size_t n) {
        // Bytes past kMaxSmallFileBytes are read but dropped; the declared size is passed on
        // separately.
        if (content.size() + n <= BoxTreeCheck::kMaxSmallFileBytes)
          content.append(reinterpret_cast<const char*>(p), n);
      });
      tree->AddContent(name, content, h.uncompressed_size);
      continue;
    }
    if (role == Role::kDatabase) {
      // The descriptor name is recorded before the read; if the read throws, the check stops
      // anyway.
      descriptors_.insert(platform::ToLowerAscii(bare));
      ReadWhole(zip, i, member, archive_file, part, {});
      continue;
    }
    if (role == Role::kOther) {
      ReadWhole(zip, i, member, archive_file, part, {});
      continue;
    }
    // The archive and DATA.zip: members that are archives are opened.
    auto owner = owners.find(i);
    const uint32_t owner_box = owner == owners.end() ? ZB_VERIFY_NO_BOX : owner->second;
    const Role nested = owner_box != ZB_VERIFY_NO_BOX ? Role::kBox : Role::kOther;
    // DATA.zip is walked as a plain archive holding the box members. Database.tnb is unscrambled,
    // and its entry names become the descriptors CheckMissing looks for.
    if (role == Role::kArchive && long(i) == data_entry_) {
      data_label_ = member;
      WalkNested(zip, i, member, archive_file, Form::kPlain, Role::kData, ZB_VERIFY_NO_BOX, part);
    } else if (role == Role::kArchive && long(i) == database_entry_) {
      database_label_ = member;
      WalkNested(zip, i, member, archive_file, Form::kScrambled, Role::kDatabase,
                 ZB_VERIFY_NO_BOX, part);
      database_read_ = true;
    } else if (EndsWithIgnoreCase(bare, ".tnbe")) {
      WalkNested(zip, i, member, archive_file, Form::kSealed, nested, owner_box, part);
    } else if (EndsWithIgnoreCase(bare, ".tnb")) {
      WalkNested(zip, i, member, archive_file, Form::kScrambled, nested, owner_box, part);
    } else {
      ReadWhole(zip, i, member, archive_file, part, {});
    }
  }
  if (tree) {
    // Judged only after every entry, so that whatever the tree checks across the whole box has
    // been seen. The finding's path is relative to the box's member.
    std::optional<BoxTreeFinding> finding = tree->Finish();
    if (finding)
      Stop(finding->kind, finding->code,
           finding->path.empty() ? label : Nested(label, finding->path), finding->detail, box);
    counts_.documents += tree->documents();
  }
}

void Checker::WalkNested(CZipClass& zip, size_t i, const std::string& label, bool archive_file,
                         Form form, Role role, uint32_t box, const Stretch& stretch) {
  try {
    // Copying stands for the first half of the member's stretch, reading
    // the copy for the second.
    ScratchFile copy = CopyOut(zip, i, label, archive_file, form, /*bounded=*/true,
                               stretch.Part(0, 0.5));
    // Decryption leaves a .tnb copy, which the unscrambling below then turns into .zip.
    if (form == Form::kSealed) Decrypt(&copy, label, ".tnb", box);
    if (form != Form::kPlain) {
      // "mN.tnb" back to "mN.zip" with its end record's counts restored.
      const std::string zip_path = copy.path().substr(0, copy.path().size() - 3) + "zip";
      try {
        RevertZipCentralDirectory(zip_path);
        // From here on the copy is tracked under its .zip name, so that is the name unlinked at
        // the end.
        copy.Renamed(zip_path);
      } catch (const BoxError& e) {
        // Only the internal error says the data is too short to be an archive; for a sealed member
        // that points to a wrong key instead.
        if (e.code() != ZB_ERR_INTERNAL_ERROR)
          Stop(ZB_VERIFY_NOT_CHECKED, e.code(), label, "its copy cannot be unscrambled");
        if (form == Form::kSealed)
          WrongKey(label, "does not decrypt to an archive with this password", box);
        Stop(ZB_VERIFY_DAMAGED, ZB_ERR_CRC, label, "is too short to be an archive");
      }
    }
    CZipClass nested;
    // The copy is opened with archive_file false, so read errors on it count as the check's own
    // trouble rather than the archive's.
    OpenContainer(nested, copy.path(), label, false, form == Form::kSealed);
    CheckHeaders(nested, copy.path(), label, false);
    Walk(nested, label, role, false, box, stretch.Part(0.5, 1));
  } catch (CheckFailure& f) {
    // Whatever is wrong with a box's member concerns that box.
    if (f.box == ZB_VERIFY_NO_BOX) f.box = box;
    throw;
  }
}

void Checker::CheckMissing() {
  // Nothing is checked when the index was an Archive.XML.
  if (!boxes_expected_) return;
  // The restore takes the box descriptors of the shared and classic
  // layouts from Database.tnb, to make boxes the device lacks.
  if (layout_ != DeviceLayout::kStorage) {
    if (!database_read_)
      Stop(ZB_VERIFY_MISSING_MEMBER, ZB_ERR_FILE_NOT_FOUND, "BOX/Database.tnb",
           "the box descriptors are missing");
    for (const ExpectedBox& e : expected_) {
      const std::string name = tree::ItemFile(tree::BoxFolder(e.box));
      // Compared in lower case, the same way Walk recorded the descriptor names.
      if (!descriptors_.count(platform::ToLowerAscii(name)))
        Stop(ZB_VERIFY_MISSING_MEMBER, ZB_ERR_FILE_NOT_FOUND,
             Nested(database_label_, "Database/" + name), "the box's descriptor is missing", e.box);
    }
  }
  for (const ExpectedBox& e : expected_) {
    if (e.found) continue;
    // Names the first form the restore looks for, placed where that restore would look: inside
    // DATA.zip when there is one, else under BOX/.
    std::string where = data_entry_ >= 0 ? Nested(data_label_, "DATA/" + e.names.front())
                                         : "BOX/" + e.names.front();
    Stop(ZB_VERIFY_MISSING_MEMBER, ZB_ERR_FILE_NOT_FOUND, where,
         "the index lists box " + std::to_string(e.box) + ", but the archive has no member for it",
         e.box);
  }
}

void Checker::Run() {
  std::error_code ec;
  // A folder is refused before any attempt to open it as an archive.
  if (fs::is_directory(archive_, ec))
    Stop(ZB_VERIFY_NOT_ARCHIVE, ZB_ERR_DIRECTORY, "", "is a folder, not an archive");
  CZipClass archive;
  OpenContainer(archive, archive_, "", true, false);
  {
    CZipFile f;
    f.Open(archive_, CZipFile::Mode::kRead);
    // At least 1, so an empty file does not set a zero total for the progress.
    total_ = std::max<double>(1, double(f.Length()));
  }
  // The scratch folder is made only after the archive has opened, so a file that is not an archive
  // leaves no folder behind.
  scratch_ = std::make_unique<ScratchFolder>(options_.work_folder.empty()
                                                 ? platform::Env::Current()->TempDir()
                                                 : options_.work_folder);
  const CZipMainDir& dir = archive.directory();
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const std::string bare = BareName(EntryName(archive, i));
    // Only the first entry with each name is used.
    if (data_entry_ < 0 && platform::EqualsIgnoreCase(bare, "DATA.zip")) data_entry_ = long(i);
    if (database_entry_ < 0 && platform::EqualsIgnoreCase(bare, "Database.tnb"))
      database_entry_ = long(i);
  }
  // Headers before any data; then the index, which says what the members
  // must be.
  CheckHeaders(archive, archive_, "", true);
  // A zero stretch: reading the index does not move the progress, and the walk then covers the
  // whole file.
  ReadIndex(archive, Stretch{0, 0});
  Walk(archive, "", Role::kArchive, true, ZB_VERIFY_NO_BOX, Stretch{0, total_});
  CheckMissing();
  // The final report at the total brings any progress display to its end.
  Report("", total_);
}

}  // namespace

ArchiveCheckResult CheckArchive(const std::string& archive, const ArchiveCheckOptions& options) {
  Checker checker(archive, options);
  // A run that throws nothing leaves the good kind and code 0.
  CheckFailure failure{ZB_VERIFY_GOOD, 0, {}, {}};
  try {
    checker.Run();
  } catch (const CheckFailure& f) {
    failure = f;
  } catch (const BoxError& e) {
    // A BoxError without a code is reported as an internal error, so a failure never comes back
    // with code 0.
    failure = {ZB_VERIFY_NOT_CHECKED, e.code() ? e.code() : uint32_t{ZB_ERR_INTERNAL_ERROR}, {},
               "the check failed"};
  } catch (const std::bad_alloc&) {
    failure = {ZB_VERIFY_NOT_CHECKED, ZB_ERR_NOT_ENOUGH_MEMORY, {}, "no memory for the check"};
  }
  // The counts cover as much as the check got through before any finding.
  ArchiveCheckResult result = checker.counts();
  result.kind = failure.kind;
  result.code = failure.code;
  result.member = std::move(failure.member);
  result.detail = std::move(failure.detail);
  result.box = failure.box;
  return result;
}

}  // namespace boxlink

ZB_API uint32_t zbBoxVerifyArchive(const char* archivePath, const char* workFolder,
                                   const char* password, const char* cipherLibrary,
                                   const char* hashLibrary, ZBEVENT cancelEvent,
                                   ZBEVENT progressEvent, BoxJobProgress* progress,
                                   ZBVERIFYRESULT* result) {
  using boxlink::CLogger;
  // With a null path or result nothing is written, and the result struct is left as it was.
  if (!archivePath || !result) return ZB_ERR_INVALID_PARAMETER;
  try {
    boxlink::ArchiveCheckOptions o;
    o.work_folder = workFolder ? workFolder : "";
    o.password = password ? password : "";
    o.cipher_library = cipherLibrary ? cipherLibrary : "";
    o.hash_library = hashLibrary ? hashLibrary : "";
    if (platform::Event* cancel = boxlink::EventOf(cancelEvent)) {
      o.check_cancel = [cancel] {
        // Waits with a zero timeout, so this only polls the event; a signalled event throws, and
        // CheckCancel turns that into the cancelled finding.
        if (cancel->Wait(0) == platform::kWaitObject0) boxlink::Raise(ZB_ERR_CANCELLED);
      };
    }
    platform::Event* status = boxlink::EventOf(progressEvent);
    std::string shown;
    if (progress) {
      *progress = BoxJobProgress{};
      // Told when the percent or the member changes, not for every chunk.
      o.progress = [&](const std::string& member, uint64_t done, uint64_t total) {
        uint32_t percent = total ? uint32_t(done * 100 / total) : 0;
        if (percent == progress->Percent && member == shown) return;
        progress->Percent = percent;
        shown = member;
        platform::CopyBounded(progress->BoxName, sizeof progress->BoxName, member);
        // The caller's event is set only when the percent or member changed.
        if (status) status->Set();
      };
    }
    boxlink::ArchiveCheckResult r = boxlink::CheckArchive(archivePath, o);
    *result = ZBVERIFYRESULT{};
    result->Kind = r.kind;
    result->Code = r.code;
    result->IndexType = r.index_type;
    result->Layout = r.layout;
    result->Boxes = r.boxes;
    result->Documents = r.documents;
    result->Members = r.members;
    result->BoxNo = r.box;
    platform::CopyBounded(result->Member, sizeof result->Member, r.member);
    platform::CopyBounded(result->Detail, sizeof result->Detail, r.detail);
    // Only a nonzero code is logged, and it names the member, or the archive path when the finding
    // concerns the archive as a whole.
    if (r.code) {
      std::string where = r.member.empty() ? std::string(archivePath) : r.member;
      CLogger::LogError("zbBoxVerifyArchive - " + where + ": " + r.detail, r.code);
    }
    return r.code;
  } catch (...) {
    // Any other exception still fills the result, as an internal error with no box.
    CLogger::LogError("zbBoxVerifyArchive Unknown", ZB_ERR_INTERNAL_ERROR, true);
    *result = ZBVERIFYRESULT{};
    result->Kind = ZB_VERIFY_NOT_CHECKED;
    result->Code = ZB_ERR_INTERNAL_ERROR;
    result->BoxNo = ZB_VERIFY_NO_BOX;
    return ZB_ERR_INTERNAL_ERROR;
  }
}
