/*
 * Turns the bytes of an update feed into the list of well-formed releases and picks the newest one
 * above the running version. FeedReader wraps a QXmlStreamReader and throws on any malformed token
 * or DTD, so the readers above it never see an error state. parseAppcast checks the size and the
 * RSS root and hands the first <channel> to readChannel, which hands each <item> to readItem.
 * readItem gathers raw text into ItemFields, then validates every field and drops the item on any
 * fault. Once the root ends, the rest of the document is still read, so trailing malformed XML
 * fails the whole feed.
 */
#include "updater/appcast.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <string>

#include "core/failures.h"
#include "formats/base64.h"

namespace kd {
namespace {

const QString kUpdatesNamespace = QStringLiteral("https://keldora.com.br/xmlns/updates");

[[noreturn]] void refuseAsNotXml() {
  throw FormatFailure(QStringLiteral("O feed de atualizações não é um XML válido."));
}

[[noreturn]] void refuseAsOtherDocument() {
  throw FormatFailure(QStringLiteral("O feed de atualizações não está no formato esperado."));
}

// The feed's tokens, element by element. Malformed XML raises at once; a document type declaration
// is refused, so no entity the feed declares is ever expanded.
class FeedReader {
 public:
  // The view's bytes are copied into a QByteArray of its own, so the reader does not depend on the
  // caller's buffer.
  explicit FeedReader(QByteArrayView feed) : m_xml(feed.toByteArray()) {}

  const QXmlStreamReader& xml() const { return m_xml; }

  // Moves to the next child element of the current element: false once the current one ended.
  bool nextChild() {
    // Text, comments and other tokens between children are skipped; reaching the parent's end tag
    // consumes it and returns false, so the caller's loop over children stops there.
    for (;;) {
      switch (next()) {
        case QXmlStreamReader::StartElement:
          return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
          return false;
        default:
          break;
      }
    }
  }

  // Passes over the rest of the current element, however deep its content goes.
  void skipElement() {
    // Starts at depth one for the element whose start tag was just read; nested start tags deepen
    // it and end tags lower it, so the loop stops right after the matching end tag.
    for (int depth = 1; depth > 0;) {
      const QXmlStreamReader::TokenType token = next();
      if (token == QXmlStreamReader::StartElement) ++depth;
      if (token == QXmlStreamReader::EndElement) --depth;
    }
  }

  // The text of the current element, trimmed; none when it holds elements of its own.
  std::optional<QString> text() {
    // Text pieces are joined across comments. A nested element is skipped but marks the result as
    // not plain, so <title>a<b/></title> yields none and the item holding it is dropped.
    QString text;
    bool plain = true;
    for (;;) {
      switch (next()) {
        case QXmlStreamReader::Characters:
          text += m_xml.text();
          break;
        case QXmlStreamReader::StartElement:
          plain = false;
          skipElement();
          break;
        case QXmlStreamReader::EndElement:
          if (!plain) return std::nullopt;
          return text.trimmed();
        default:
          break;
      }
    }
  }

  // Reads to the end of the document, so that malformed XML after the channel is noticed too.
  void finish() {
    while (next() != QXmlStreamReader::EndDocument) {
    }
  }

 private:
  QXmlStreamReader::TokenType next() {
    const QXmlStreamReader::TokenType token = m_xml.readNext();
    if (token == QXmlStreamReader::DTD) refuseAsOtherDocument();
    if (m_xml.hasError()) refuseAsNotXml();
    return token;
  }

  QXmlStreamReader m_xml;
};

bool isPlainElement(const QXmlStreamReader& xml, QStringView name) {
  return xml.namespaceUri().isEmpty() && xml.name() == name;
}

// Keeps the first value of a field; false when the field appears again or is not plain text.
bool takeOnce(std::optional<QString>& field, std::optional<QString> value) {
  // A second occurrence and a value that is none both count as a fault, which readItem records as
  // repeated.
  if (field || !value) return false;
  field = std::move(value);
  return true;
}

std::optional<QUrl> httpsAddress(const QString& text) {
  // StrictMode makes QUrl reject malformed text instead of correcting it; the address must also
  // use https and carry a host.
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

std::optional<qint64> packageLength(const QString& text) {
  // At most eighteen digits with no leading zero. The largest, 999999999999999999, stays below the
  // qint64 maximum of about 9.22e18, so toLongLong cannot overflow, and zero or negative lengths
  // never match.
  static const QRegularExpression form(
      QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,17}")));
  if (!form.match(text).hasMatch()) return std::nullopt;
  return text.toLongLong();
}

std::optional<QByteArray> packageSignature(const QString& text) {
  try {
    // fromBase64 throws FormatFailure on bad input, which becomes none here; only exactly 64
    // decoded bytes, the size of an Ed25519 signature, pass.
    const std::vector<unsigned char> bytes = fromBase64(text.toStdString());
    if (bytes.size() != 64) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  } catch (const FormatFailure&) {
    return std::nullopt;
  }
}

// The fields of one <item> as found, before they are checked.
struct ItemFields {
  std::optional<QString> title;
  std::optional<QString> version;
  std::optional<QString> notes;
  std::optional<QString> url;
  std::optional<QString> length;
  std::optional<QString> signature;
  bool repeated = false;
};

void readEnclosure(const QXmlStreamReader& xml, ItemFields& fields) {
  // An enclosure seen after one that already supplied url, length or signature marks the item
  // repeated, so the item is dropped.
  if (fields.url || fields.length || fields.signature) fields.repeated = true;
  const QXmlStreamAttributes attributes = xml.attributes();
  if (attributes.hasAttribute(QStringLiteral("url")))
    fields.url = attributes.value(QStringLiteral("url")).toString();
  if (attributes.hasAttribute(QStringLiteral("length")))
    fields.length = attributes.value(QStringLiteral("length")).toString();
  if (attributes.hasAttribute(kUpdatesNamespace, QStringLiteral("edSignature")))
    fields.signature = attributes.value(kUpdatesNamespace, QStringLiteral("edSignature")).toString();
}

std::optional<AppcastItem> readItem(FeedReader& reader) {
  ItemFields fields;
  // Each branch consumes the whole child element, since text() and skipElement() both read through
  // its end tag; this keeps the loop aligned on siblings.
  while (reader.nextChild()) {
    const QXmlStreamReader& xml = reader.xml();
    if (isPlainElement(xml, u"title")) {
      fields.repeated |= !takeOnce(fields.title, reader.text());
    } else if (xml.namespaceUri() == kUpdatesNamespace && xml.name() == u"version") {
      fields.repeated |= !takeOnce(fields.version, reader.text());
    } else if (isPlainElement(xml, u"description")) {
      fields.repeated |= !takeOnce(fields.notes, reader.text());
    } else if (isPlainElement(xml, u"enclosure")) {
      readEnclosure(xml, fields);
      reader.skipElement();
    } else {
      reader.skipElement();
    }
  }
  if (fields.repeated || !fields.title || !fields.version || !fields.url || !fields.length ||
      !fields.signature)
    return std::nullopt;
  const std::optional<UpdateVersion> version = UpdateVersion::parse(*fields.version);
  const std::optional<QUrl> url = httpsAddress(*fields.url);
  const std::optional<qint64> length = packageLength(*fields.length);
  std::optional<QByteArray> signature = packageSignature(*fields.signature);
  if (!version || !url || !length || !signature) return std::nullopt;
  return AppcastItem{*version, *fields.title, fields.notes.value_or(QString()),
                     *url,     *length,       std::move(*signature)};
}

std::vector<AppcastItem> readChannel(FeedReader& reader) {
  std::vector<AppcastItem> items;
  while (reader.nextChild()) {
    if (!isPlainElement(reader.xml(), u"item")) {
      reader.skipElement();
      continue;
    }
    std::optional<AppcastItem> item = readItem(reader);
    if (item) items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace

std::vector<AppcastItem> parseAppcast(QByteArrayView feed) {
  // Checked before any parsing, so a feed of 1048577 bytes or more fails at once.
  if (feed.size() > kAppcastSizeLimit)
    throw FormatFailure(QStringLiteral("O feed de atualizações é grande demais."));
  FeedReader reader(feed);
  if (!reader.nextChild()) refuseAsNotXml();
  const QXmlStreamReader& xml = reader.xml();
  if (!isPlainElement(xml, u"rss") || xml.attributes().value(QStringLiteral("version")) != u"2.0")
    refuseAsOtherDocument();
  std::optional<std::vector<AppcastItem>> items;
  while (reader.nextChild()) {
    // Only the first <channel> is read; later ones are skipped, and a feed with none is refused
    // below.
    if (!items && isPlainElement(xml, u"channel")) {
      items = readChannel(reader);
    } else {
      reader.skipElement();
    }
  }
  // Any malformed token after the root's end tag still raises, so junk after the root fails the
  // feed.
  reader.finish();
  if (!items) refuseAsOtherDocument();
  return std::move(*items);
}

// Only versions strictly above running count, and the strict comparison keeps the first of equal
// versions: with running 1.0 and items 1.2, 1.1, 1.2, the first 1.2 is returned.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, const UpdateVersion& running) {
  const AppcastItem* newest = nullptr;
  for (const AppcastItem& item : items)
    if (item.version > running && (!newest || item.version > newest->version)) newest = &item;
  if (!newest) return std::nullopt;
  return *newest;
}

}  // namespace kd
