/*
 * Folds line ends and decodes stored bytes into text for display, and turns typed text back into
 * UTF-8 bytes.
 */
#include "shell/qt/text_bytes.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace orvane::qt {

QString DisplayText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      text.push_back('\n');
    } else {
      text.push_back(bytes[i]);
    }
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  // The decoder converts lazily: assigning to a QString is what runs it, so this must come before
  // hasError() is read.
  QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string TypedBytes(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace orvane::qt
