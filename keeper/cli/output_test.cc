/*
 * Checks the text and JSON that output.cc produces: bar and plain lines, when a ProgressPrinter
 * prints, stamped lines, the two tables, packing words, and the JSON of boxes and archives.
 * Progress views come from View, which looks up the phase text with KeeperString, so the expected
 * phase words depend on those strings. Printer tests write into a tmpfile, rewind it and compare
 * everything that was written.
 */
#include "keeper/cli/output.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "keeper/app/strings.h"
#include "keeper/cli/testing/json_reader.h"

namespace keeper::cli {
namespace {

ProgressView View(uint32_t percent, uint32_t phase) {
  ProgressView v;
  v.percent = percent;
  v.phase_string = phase;
  v.phase = std::string(KeeperString(phase));
  v.counts = "Documents: 3 / 12";
  v.record.box_name = "Sales";
  v.record.folder_name = "Invoices";
  v.record.doc_name = "Scan-001";
  return v;
}

TEST(OutputTest, BarLine) {
  // At width 200 everything fits: 50 percent fills 10 of the 20 cells and the names follow, joined
  // as NameLine joins them.
  EXPECT_EQ(BarLine(View(50, 92), 200),
            "[##########----------]  50%  Downloading data  "
            "Documents: 3 / 12  Sales\\Invoices\\Scan-001");
  // Narrow terminals lose the folder first, then everything past the width.
  std::string narrow = BarLine(View(100, 90), 80);
  EXPECT_EQ(narrow.rfind("[####################] 100%  Packing data", 0), 0u);
  EXPECT_LE(narrow.size(), 80u);
  // Width 10 leaves only the bracket and nine of the twenty dashes.
  EXPECT_EQ(BarLine(View(0, 94), 10), "[---------");
}

TEST(OutputTest, PlainLinesOnlyWhenSomethingChanged) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ProgressPrinter p(f, /*bar=*/false, 80);
  p.OnProgress(View(5, 94));
  p.OnProgress(View(7, 94));   // same phase, same tenth: nothing
  p.OnProgress(View(12, 94));  // next tenth
  p.OnProgress(View(12, 92));  // new phase
  // Finish adds nothing in lines mode, so the file holds exactly three lines.
  p.Finish();
  std::rewind(f);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  std::fclose(f);
  EXPECT_EQ(out,
            "  5% Preparing, Documents: 3 / 12, Sales\n"
            " 12% Preparing, Documents: 3 / 12, Sales\n"
            " 12% Downloading data, Documents: 3 / 12, Sales\n");
}

TEST(OutputTest, LinesCarryTheirTime) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  int n = 0;
  // n grows only when the printer asks for a stamp, which happens once per printed line, so the
  // stamps run 00 then 01. The stamp, two spaces and the padded "  5%" leave four spaces in a row.
  ProgressPrinter p(f, /*bar=*/false, 80,
                    [&] { return "2026-01-05 14:03:0" + std::to_string(n++); });
  p.OnProgress(View(5, 94));
  p.OnProgress(View(12, 94));
  p.Finish();
  std::rewind(f);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  std::fclose(f);
  EXPECT_EQ(out,
            "2026-01-05 14:03:00    5% Preparing, Documents: 3 / 12, Sales\n"
            "2026-01-05 14:03:01   12% Preparing, Documents: 3 / 12, Sales\n");
}

TEST(OutputTest, Tables) {
  // The day is the fourth value, as the expected 2026-01-05 shows; the third value is not printed.
  ZBSYSTEMTIME t{2026, 1, 1, 5, 14, 3, 9, 0};
  // IsNever does not check the third value, so midnight on 1970-01-01 reads "never" whatever that
  // value is.
  ZBSYSTEMTIME never{1970, 1, 4, 1, 0, 0, 0, 0};
  // The empty time {} has a zero date and reads "-- -- --".
  std::vector<BoxEntry> boxes = {
      {7, "Sales", true, t}, {12, "Büro", false, {}}, {13, "Scans", false, never}};
  EXPECT_EQ(BoxTable(boxes),
            "box  protected  last backup          name\n"
            "007  yes        2026-01-05 14:03:09  Sales\n"
            "012  no         -- -- --             Büro\n"
            "013  no         never                Scans\n");
  ArchiveInfo info;
  info.backup_type = 1;
  info.date = t;
  info.engine_version = "Varda 910 Series V1.0";
  // Box 3 has 2 folders, 40 documents and 2048 KB, which the table shows as "2 MB".
  info.boxes.push_back({3, "Scans", false, 2, 40, 2048, {}});
  std::string text = ArchiveText(info);
  EXPECT_NE(text.find("type:    incremental"), std::string::npos) << text;
  EXPECT_NE(text.find("003        2         40  2 MB      Scans"),
            std::string::npos)
      << text;
}

TEST(OutputTest, PackingProgressInWords) {
  constexpr uint64_t kMB = 1 << 20;
  // With nothing packed yet, the text shows the exact bytes and no rate.
  EXPECT_EQ(PackingText({0, 480 * kMB, 0}), "packed 0 bytes of 480 MB");
  EXPECT_EQ(PackingText({12 * kMB, 480 * kMB, 500}), "packed 12 MB of 480 MB")
      << "no rate before a second has passed";
  EXPECT_EQ(PackingText({120 * kMB, 480 * kMB, 10000}),
            "packed 120 MB of 480 MB, 12 MB/s, about 30 s left");
  // When everything is packed, the rate stays but no time left is shown.
  EXPECT_EQ(PackingText({480 * kMB, 480 * kMB, 40000}), "packed 480 MB of 480 MB, 12 MB/s");
  // Below 10 MB one decimal shows; 5 MiB over 2000 ms is 2.5 MiB per second.
  EXPECT_EQ(PackingText({5 * kMB, 0, 2000}), "packed 5.0 MB, 2.5 MB/s") << "total unknown";
}

// The job frame's measures of the final packing reach both displays; at
// other times the lines are as they were.
TEST(OutputTest, FinalPackingShowsTheFramesMeasures) {
  constexpr uint64_t kMB = 1 << 20;
  ProgressView v = View(98, 90);
  // Without names, BarLine ends at the counts, so the packing words must be the only addition.
  v.record.box_name.clear();
  v.record.folder_name.clear();
  v.record.doc_name.clear();
  const std::string plain_before = PlainLine(v), bar_before = BarLine(v, 200);
  EXPECT_EQ(plain_before.find("packed"), std::string::npos) << plain_before;
  v.final_packing = true;
  v.packed_bytes = 120 * kMB;
  v.pack_total_bytes = 480 * kMB;
  v.pack_elapsed_ms = 10000;
  const std::string words = "packed 120 MB of 480 MB, 12 MB/s, about 30 s left";
  EXPECT_EQ(PlainLine(v), plain_before + ", " + words);
  EXPECT_EQ(BarLine(v, 200), bar_before + "  " + words);
}

TEST(OutputTest, JsonOfBoxesAndArchives) {
  ZBSYSTEMTIME t{2026, 1, 1, 5, 14, 3, 9, 0};
  ZBSYSTEMTIME never{1970, 1, 4, 1, 0, 0, 0, 0};
  // \xfc on its own is not valid UTF-8, so the name is expected back with that byte replaced.
  std::vector<BoxEntry> boxes = {{7, "Sales", true, t}, {13, "B\xfcro", false, never}};
  std::string error;
  QJsonArray list = testing::ReadJson(BoxesJson(boxes).Text(), &error).toArray();
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject()["number"].toInt(), 7);
  EXPECT_TRUE(list[0].toObject()["protected"].toBool());
  EXPECT_EQ(testing::Str(list[0].toObject()["last_backup"]), "2026-01-05T14:03:09");
  // The never time becomes JSON null, not a string.
  EXPECT_TRUE(list[1].toObject()["last_backup"].isNull()) << "never backed up";
  EXPECT_EQ(testing::Str(list[1].toObject()["name"]), "B\xef\xbf\xbdro");

  ArchiveInfo info;
  info.backup_type = 1;
  info.date = t;
  info.engine_version = "Varda 910 Series V1.0";
  // This is the same archive box as in Tables; its JSON keeps size_kb unconverted.
  info.boxes.push_back({3, "Scans", false, 2, 40, 2048, {}});
  QJsonObject a = testing::ReadJson(ArchiveJson(info).Text(), &error).toObject();
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(testing::Str(a["type"]), "incremental");
  EXPECT_EQ(testing::Str(a["engine"]), "Varda 910 Series V1.0");
  QJsonObject box = a["boxes"].toArray()[0].toObject();
  EXPECT_EQ(box["documents"].toInt(), 40);
  EXPECT_EQ(box["size_kb"].toInt(), 2048);
}

}  // namespace
}  // namespace keeper::cli
