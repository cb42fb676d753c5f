/*
 * Gives the restore's shared helpers: names out of device records, sorted directory listings,
 * logged failures, owned device listings and renames that raise on error.
 */
#include "boxlink/engine/restore_tree.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "boxlink/base/box_error.h"
#include "boxlink/base/logger.h"
#include "boxlink/client/connection.h"
#include "boxlink/zip/zip_file.h"

namespace boxlink::restore {

namespace fs = std::filesystem;

std::u16string ItemName(const ZBCOLLECTIONITEM& item) {
  // The length is bounded by the array's size, so the name never reads past the record.
  return std::u16string(item.ItemName, platform::U16Length(item.ItemName, std::size(item.ItemName)));
}

std::vector<std::string> Entries(const std::string& folder, bool folders) {
  std::vector<std::string> out;
  std::error_code ec;
  // A listing error ends the loop and keeps what was read, so a missing folder yields an empty
  // list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) == folders) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

[[noreturn]] void FailOnFile(std::string_view step, const std::string& path, uint32_t code) {
  CLogger::LogError(std::string(step) + "(" + path + ")", code);
  Raise(code);
}

uint32_t DeviceItems(ZBSESSION* session, uint32_t box, const std::string& password,
                     uint32_t folder, const char* folder_id,
                     std::vector<ZBCOLLECTIONITEM>* out) {
  out->clear();
  uint32_t count = 0;
  ZBCOLLECTIONITEM* items = nullptr;
  ZBBLOCK block =
      zbBoxGetCollection(session, box, password.c_str(), folder, &count, &items, folder_id);
  // On failure the service's last error is returned and out stays empty.
  if (!block) return zbBoxGetLastError();
  // An empty answer may come with null items. The records are copied before the block is freed.
  if (items) out->assign(items, items + count);
  zbBoxFreeBlock(block);
  return 0;
}

void Split(const std::vector<ZBCOLLECTIONITEM>& all, std::vector<ZBCOLLECTIONITEM>* folders,
           std::vector<ZBCOLLECTIONITEM>* docs) {
  folders->clear();
  docs->clear();
  for (const auto& i : all) (i.ItemKind == ZB_ITEM_FOLDER ? *folders : *docs).push_back(i);
}

void RenameOrThrow(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  // The rename's system error code is mapped into a box error and raised.
  if (ec) Raise(SystemErrorFromErrno(ec.value()));
}

}  // namespace boxlink::restore
