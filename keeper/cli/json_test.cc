#include "keeper/cli/json.h"

#include <gtest/gtest.h>

#include "keeper/cli/testing/json_reader.h"

namespace keeper::cli {
namespace {

using testing::ReadJson;
using testing::Str;

// Each text goes out as a JSON string and comes back, through a reader of
// its own, as the same text (or with U+FFFD where the bytes were not
// UTF-8).
TEST(JsonTest, StringsSurviveAReader) {
  struct Case {
    std::string in;
    std::string back;  // what a reader must see
  } cases[] = {
      {"plain", "plain"},
      {"quote \" and backslash \\", "quote \" and backslash \\"},
      {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {"\x01\x1f\x7f", "\x01\x1f\x7f"},
      {"B\xc3\xbcro \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x93\xa0", "B\xc3\xbcro \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x93\xa0"},
      // Latin-1 bytes, a cut sequence, an overlong form, a surrogate.
      {"B\xfcro", "B\xef\xbf\xbdro"},
      {"cut \xe6\x9d", "cut \xef\xbf\xbd\xef\xbf\xbd"},
      {"over \xc0\xaf", "over \xef\xbf\xbd\xef\xbf\xbd"},
      {"sur \xed\xa0\x80", "sur \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"line \xe2\x80\xa8 sep", "line \xe2\x80\xa8 sep"},
  };
  for (const Case& c : cases) {
    JsonValue doc = JsonValue::Object();
    doc.Set("name", c.in);
    std::string text = doc.Text();
    std::string error;
    QJsonValue v = ReadJson(text, &error);
    ASSERT_TRUE(error.empty()) << error << "\n" << text;
    QByteArray got = v.toObject()["name"].toString().toUtf8();
    EXPECT_EQ(std::string(got.constData(), static_cast<size_t>(got.size())), c.back)
        << text;
  }
  // Control characters never stand raw in the text.
  std::string text = JsonQuote("a\x01\x1f\x7f\n");
  for (char c : text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << text;
}

TEST(JsonTest, ValuesAndNesting) {
  JsonValue boxes = JsonValue::List();
  boxes.Append(1).Append(uint32_t{4000000000u});
  JsonValue inner = JsonValue::Object();
  inner.Set("empty_list", JsonValue::List()).Set("empty_object", JsonValue::Object());
  JsonValue doc = JsonValue::Object();
  doc.Set("ok", true)
      .Set("missing", JsonValue())
      .Set("count", int64_t{-3})
      .Set("big", uint64_t{1} << 53)
      .Set("rate", 2.5)
      .Set("boxes", std::move(boxes))
      .Set("inner", std::move(inner))
      .Set("ok", false);  // a key set again keeps its place, takes the value
  std::string error;
  QJsonObject o = ReadJson(doc.Text(), &error).toObject();
  ASSERT_TRUE(error.empty()) << error << doc.Text();
  EXPECT_FALSE(o["ok"].toBool(true));
  EXPECT_TRUE(o["missing"].isNull());
  EXPECT_EQ(o["count"].toInteger(), -3);
  EXPECT_EQ(o["big"].toInteger(), int64_t{1} << 53);
  EXPECT_DOUBLE_EQ(o["rate"].toDouble(), 2.5);
  ASSERT_EQ(o["boxes"].toArray().size(), 2);
  EXPECT_EQ(o["boxes"].toArray()[1].toInteger(), 4000000000LL);
  EXPECT_TRUE(o["inner"].toObject()["empty_list"].isArray());
  EXPECT_TRUE(o["inner"].toObject()["empty_object"].isObject());
  EXPECT_EQ(doc.Text().find("\"ok\""), doc.Text().rfind("\"ok\"")) << "one ok";
  EXPECT_EQ(doc.Text().back(), '\n');
}

}  // namespace
}  // namespace keeper::cli
