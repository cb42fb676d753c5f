// Damage done to backup archives on purpose, for the tests of the archive
// check: an archive is unpacked into a folder tree (DATA.zip and every box
// member opened as far as asked), changed there, and packed again the way
// the backup packs it, so that only the intended damage differs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "boxlink/base/box_error.h"
#include "boxlink/engine/encrypt.h"
#include "boxlink/zip/zip_class.h"
#include "boxlink/zip/zip_utls.h"
#include "platform/testing/temp_dir.h"

namespace boxlink::surgery {

namespace fs = std::filesystem;

inline std::string ReadBytes(const std::string& path) { return platform::ReadTestFile(path); }
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  platform::WriteTestFile(path, bytes);
}

// Inverts one byte in the middle of the data of the first entry whose name
// ends with `suffix`; its CRC stays as it was.
inline void FlipEntryByte(const std::string& zip_path, const std::string& suffix) {
  uint64_t at = 0;
  {
    CZipClass zip;
    zip.Open(zip_path, CZipClass::kOpenReadOnly);
    const CZipMainDir& dir = zip.directory();
    bool found = false;
    for (const CZipHeaderInfo& h : dir.entries) {
      if (!h.name.ends_with(suffix) || h.compressed_size == 0) continue;
      at = dir.bytes_before_zip + h.local_header_offset + kLocalHeaderSize + h.name_length +
           h.compressed_size / 2;
      found = true;
      break;
    }
    ASSERT_TRUE(found) << "no entry ending " << suffix << " in " << zip_path;
  }
  std::string bytes = ReadBytes(zip_path);
  bytes[at] = char(~bytes[at]);
  WriteBytes(zip_path, bytes);
}

// The folder tree of an archive: BOX/ with its members, DATA.zip opened
// into BOX/DATA when there is one.
class ArchiveTree {
 public:
  ArchiveTree(const std::string& archive, const std::string& folder,
              std::string cipher_library, std::string hash_library)
      : root_(folder), cipher_(std::move(cipher_library)), hash_(std::move(hash_library)) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    Unzip(archive, root_);
    if (fs::exists(Box() + "/DATA.zip")) {
      Unzip(Box() + "/DATA.zip", Box());
      fs::remove(Box() + "/DATA.zip");
      data_zip_ = true;
    }
  }

  std::string Box() const { return root_ + "/BOX"; }
  // Where box members lie: BOX/DATA for the shared layout, else BOX.
  std::string Members() const { return data_zip_ ? Box() + "/DATA" : Box(); }

  // Opens a box member (".tnb" or ".tnbe" with `password`) into its plain
  // zip, lets `change` work on that file, and packs it back in the same
  // form; `reseal` seals an encrypted member again with another password.
  void EditPackedMember(const std::string& member,
                        const std::function<void(const std::string& zip)>& change,
                        const char* password = kArchivePassword, const char* reseal = nullptr) {
    const bool sealed = member.ends_with(".tnbe");
    std::string tnb = sealed ? member.substr(0, member.size() - 1) : member;
    if (sealed) {
      ASSERT_EQ(Cipher()->fnDecryptFile(member.c_str(), tnb.c_str(), password), 0u) << member;
      fs::remove(member);
    }
    const std::string zip = tnb.substr(0, tnb.size() - 3) + "zip";
    RevertZipCentralDirectory(zip);
    change(zip);
    ChangeZipCentralDirectory(zip);
    if (sealed) {
      ASSERT_EQ(Cipher()->fnEncryptFile(tnb.c_str(), member.c_str(), reseal ? reseal : password),
                0u);
      fs::remove(tnb);
    }
  }

  // The same, with the member's tree unpacked for `edit` and zipped again.
  void EditMember(const std::string& member,
                  const std::function<void(const std::string& tree)>& edit) {
    EditPackedMember(member, [&](const std::string& zip) {
      const std::string tree = root_ + "/edit";
      fs::remove_all(tree);
      fs::create_directories(tree);
      Unzip(zip, tree);
      fs::remove(zip);
      edit(tree);
      // The member's entries begin with the box folder's name.
      std::string top = fs::directory_iterator(tree)->path().string();
      CZipUtls z;
      ASSERT_EQ(z.Zip(top, zip), 1) << zip;
      fs::remove_all(tree);
    });
  }

  // Packs the tree into `archive` as the backup does (DATA.zip first).
  void Pack(const std::string& archive) {
    if (data_zip_) {
      CZipUtls z;
      ASSERT_EQ(z.Zip(Box() + "/DATA", Box() + "/DATA.zip"), 1);
      fs::remove_all(Box() + "/DATA");
      data_zip_ = false;
    }
    fs::remove(archive);
    CZipUtls z;
    ASSERT_EQ(z.Zip(Box(), archive), 1);
  }

 private:
  static void Unzip(const std::string& zip, const std::string& folder) {
    CZipUtls z;
    z.OpenFile(zip, 1);
    z.ExtractZipFile(folder);
  }

  std::unique_ptr<CEncrypt> Cipher() const {
    auto e = std::make_unique<CEncrypt>();
    e->SetEncryptDllName(cipher_.c_str());
    e->SetHashDllName(hash_.c_str());
    return e;
  }

  std::string root_;
  std::string cipher_, hash_;
  bool data_zip_ = false;
};

// The first folder below `tree` that holds a document's pages: a storage
// document folder (with documentproperties.xml) or a "D0000ddd" folder.
inline std::string FirstDocumentFolder(const std::string& tree) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(tree)) {
    if (!e.is_directory()) continue;
    std::string name = e.path().filename().string();
    if (fs::exists(e.path() / "documentproperties.xml") ||
        (name.starts_with("D0000") && name.size() == 8))
      found.push_back(e.path());
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front().string();
}

// Removes a document's page files, keeping its item, property and status
// files; returns how many went.
inline int RemovePages(const std::string& document) {
  std::vector<fs::path> pages;
  for (const auto& e : fs::recursive_directory_iterator(document)) {
    if (!e.is_regular_file()) continue;
    std::string n = e.path().filename().string();
    std::string lower = n;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.ends_with(".xml") || lower.find(".sts") != std::string::npos || n[0] == '.')
      continue;
    pages.push_back(e.path());
  }
  for (const fs::path& p : pages) fs::remove(p);
  return int(pages.size());
}

}  // namespace boxlink::surgery
