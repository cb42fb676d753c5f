// Reads boxkeeper's JSON output in tests with Qt's JSON reader, which knows
// nothing of the program's writer.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QByteArray>
#include <QString>

#include <string>

namespace keeper::cli::testing {

// The document, or an undefined value and *error when `text` is not one
// well-formed JSON document (bytes that are not UTF-8 included).
inline QJsonValue ReadJson(const std::string& text, std::string* error) {
  QJsonParseError e{};
  QJsonDocument doc = QJsonDocument::fromJson(
      QByteArray(text.data(), static_cast<qsizetype>(text.size())), &e);
  if (e.error != QJsonParseError::NoError) {
    *error = e.errorString().toStdString() + " at " + std::to_string(e.offset);
    return QJsonValue(QJsonValue::Undefined);
  }
  error->clear();
  if (doc.isArray()) return doc.array();
  return doc.object();
}

inline std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

}  // namespace keeper::cli::testing
