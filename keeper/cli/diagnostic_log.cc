#include "keeper/cli/diagnostic_log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/env.h"

namespace keeper::cli {
namespace {

// How every failure entry of the library starts.
constexpr char kEntryMark[] = " ==> ";
// Only the tail a run adds is read; a log of years is not loaded whole.
constexpr uint64_t kMaxRead = 1 << 20;

}  // namespace

DiagnosticLogWatch::DiagnosticLogWatch(std::string path)
    : path_(std::move(path)) {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(path_, ec);
  start_size_ = ec ? 0 : size;
}

std::string DiagnosticLogWatch::DefaultPath() {
  return platform::Env::Current()->TempDir() + "/Log_ZELT.txt";
}

bool DiagnosticLogWatch::HasNewEntries() const {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(path_, ec);
  if (ec || size <= start_size_) return false;
  uint64_t from = start_size_;
  if (size - from > kMaxRead) from = size - kMaxRead;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return false;
  in.seekg(static_cast<std::streamoff>(from));
  std::string tail(static_cast<size_t>(size - from), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  tail.resize(static_cast<size_t>(in.gcount()));
  return tail.find(kEntryMark) != std::string::npos;
}

}  // namespace keeper::cli
