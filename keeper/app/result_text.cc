/*
 * Builds the text, severity and disconnected flag that a front end shows once a backup or restore
 * run has ended, from the run's outcome, error code and last state. Texts are taken from a string
 * table by number, and the error's wording comes from cZBBoxBRError, placed by Above on a line
 * under a heading text. The overloads without a Texts pass the process's keeper texts to the ones
 * that take one. A failed restore may ask the caller for the device's storage type before the
 * error is worded.
 */
#include "keeper/app/result_text.h"

#include "keeper/app/br_error.h"
#include "keeper/app/error_codes.h"
#include "keeper/app/strings.h"

namespace keeper {
namespace {

std::string ErrorText(uint32_t code, std::string_view address,
                      const desktop::Texts& texts,
                      uint32_t storage_type = ZB_STORAGE_UNKNOWN) {
  // A success code gives an empty detail, so Above then adds no second line under the heading.
  if (code == ZB_ERR_SUCCESS) return {};
  return cZBBoxBRError(code, storage_type).Text(address, texts);
}

bool IsUsEnglish(const desktop::Texts& texts) {
  return texts.LanguageId() == desktop::kLangEnglishUS;
}

// For example, "A" and "" give "A", while "A" and "B" give "A\nB".
std::string Above(std::string_view head, std::string_view body) {
  std::string out(head);
  if (!body.empty()) {
    out += '\n';
    out += body;
  }
  return out;
}

// A one-argument format of the string table ("%s").
std::string Format(std::string_view pattern, std::string_view arg) {
  std::string out(pattern);
  // Only the first "%s" is replaced; a pattern without one comes back unchanged and the argument
  // is dropped.
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

}  // namespace

desktop::Icon IconOf(Severity s) {
  switch (s) {
    case Severity::kInformation: return desktop::Icon::kInformation;
    case Severity::kWarning: return desktop::Icon::kWarning;
    // Every severity other than information and warning gets the error icon.
    default: return desktop::Icon::kError;
  }
}

ResultMessage BackupResultMessage(const JobResult& result,
                                  std::string_view address) {
  return BackupResultMessage(result, address, KeeperTexts());
}

ResultMessage RestoreResultMessage(const JobResult& result,
                                   std::string_view address,
                                   const StorageTypeQuery& storage_type) {
  return RestoreResultMessage(result, address, storage_type, KeeperTexts());
}

ResultMessage BackupResultMessage(const JobResult& result,
                                  std::string_view address,
                                  const desktop::Texts& texts) {
  ResultMessage m;
  switch (result.outcome) {
    case kOutcomeDone:
      // A finished backup still shows an error's wording under text 51 when result.error is not a
      // success code.
      m.text = Above(texts.Text(51), ErrorText(result.error, address, texts));
      m.severity = Severity::kInformation;
      break;
    case kOutcomeCancelled:
      m.text = Above(texts.Text(IsUsEnglish(texts) ? 10012 : 53),
                     ErrorText(result.error, address, texts));
      m.severity = Severity::kWarning;
      break;
    default:
      m.text = Above(texts.Text(52), ErrorText(result.error, address, texts));
      m.severity = Severity::kError;
      // Of the backup outcomes, only a failure can set the disconnected flag.
      m.disconnected = MeansDisconnected(result.error);
      break;
  }
  return m;
}

ResultMessage RestoreResultMessage(const JobResult& result,
                                   std::string_view address,
                                   const StorageTypeQuery& storage_type,
                                   const desktop::Texts& texts) {
  ResultMessage m;
  if (result.outcome == kOutcomeDone) {
    // A finished restore shows text 54 alone; the error code is ignored and the severity stays
    // information.
    m.text = std::string(texts.Text(54));
    return m;
  }
  if (result.outcome == kOutcomeCancelled) {
    m.text = std::string(texts.Text(IsUsEnglish(texts) ? 10013 : 56));
    m.severity = Severity::kWarning;
    return m;
  }
  m.severity = Severity::kError;
  uint32_t type = ZB_STORAGE_UNKNOWN;
  if (result.error == ZB_ERR_HANDLE_DISK_FULL) {
    // Only a disk-full failure asks for the storage type. Without a query, or when it answers
    // false, the message is text 114 alone and disconnected stays false. For other errors, type
    // stays unknown.
    if (!storage_type || !storage_type(&type)) {
      m.text = std::string(texts.Text(114));
      return m;
    }
  }
  m.disconnected = MeansDisconnected(result.error);
  std::string text = ErrorText(result.error, address, texts, type);
  if (result.error == ZB_ERR_BOX_LIMITS ||
      result.error == ZB_ERR_HANDLE_DISK_FULL) {
    // A box-limit or disk-full failure that stopped in one of these states replaces the error's
    // wording. For example, box "Scan" and folder "Old" give "Scan\Old" in text 175.
    if (result.last_state == BOXJOB_STATE_TOO_MANY_DOCUMENTS) {
      std::string where = result.box_name;
      if (!result.folder_name.empty()) where += "\\" + result.folder_name;
      text = Format(texts.Text(175), where);
    } else if (result.last_state == BOXJOB_STATE_TOO_MANY_FOLDERS) {
      text = Format(texts.Text(176), result.box_name);
    }
  }
  // A missing privilege is shown without the heading text 55.
  m.text = result.error == ZB_ERR_PRIVILEGE_NOT_HELD
               ? text
               : Above(texts.Text(55), text);
  return m;
}

}  // namespace keeper
