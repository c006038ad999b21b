/*
 * Reads and writes the update feed's RSS document. readAppcast walks rss, then channel, then each
 * unnamespaced item, taking known fields and skipping everything else, and refuses the whole
 * document on a malformed item or XML error. writeAppcast emits the same shape, declaring the
 * private namespace once on the root. putAppcastItem merges a new item by version, and isXmlText
 * lets callers reject text the writer could not carry.
 */
#include "server/updates/appcast.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <stdexcept>

namespace kd::server {
namespace {

const QString kUpdatesNamespace = QStringLiteral("https://keldora.com.br/xmlns/updates");
const QString kChannelTitle = QStringLiteral("Keldora");

// Every refusal reports the same sentence, whatever part of the document failed.
[[noreturn]] void refuseDocument() {
  throw std::runtime_error(
      "O appcast.xml existente não é um feed de atualizações legível; ele não foi alterado.");
}

// The enclosure's attributes: the package.
void readEnclosure(const QXmlStreamAttributes& attributes, AppcastItem& item) {
  item.packageUrl = attributes.value(QStringLiteral("url")).toString();
  item.packageType = attributes.value(QStringLiteral("type")).toString();
  // The signature is looked up in the private namespace only, so an unprefixed "edSignature"
  // attribute is not taken.
  item.signature = attributes.value(kUpdatesNamespace, QStringLiteral("edSignature")).toString();
  bool ok = false;
  // A missing or non-numeric length leaves ok false, and a negative one is refused as well.
  item.packageBytes = attributes.value(QStringLiteral("length")).toLongLong(&ok);
  if (!ok || item.packageBytes < 0) refuseDocument();
}

// The item the reader stands at the start of; leaves it at the item's end. Elements it does not
// know are skipped.
AppcastItem readItem(QXmlStreamReader& reader) {
  AppcastItem item;
  // readNextStartElement returns false at the item's end tag, which ends the loop with the reader
  // where the caller expects it.
  while (reader.readNextStartElement()) {
    const auto name = reader.name();
    // The namespace splits the fields: version counts only in the private namespace, while title,
    // description, pubDate and enclosure count only outside it.
    const bool ours = reader.namespaceUri() == kUpdatesNamespace;
    if (ours && name == QStringLiteral("version")) {
      item.version = reader.readElementText();
    } else if (!ours && name == QStringLiteral("title")) {
      item.title = reader.readElementText();
    } else if (!ours && name == QStringLiteral("description")) {
      item.notes = reader.readElementText();
    } else if (!ours && name == QStringLiteral("pubDate")) {
      item.publishedAt = reader.readElementText();
    } else if (!ours && name == QStringLiteral("enclosure")) {
      readEnclosure(reader.attributes(), item);
      // Anything nested inside the enclosure is skipped; only its attributes are used.
      reader.skipCurrentElement();
    } else {
      reader.skipCurrentElement();
    }
  }
  // An empty title, notes or date is accepted, but an item without version, address or signature
  // refuses the whole document.
  if (item.version.isEmpty() || item.packageUrl.isEmpty() || item.signature.isEmpty()) refuseDocument();
  return item;
}

void writeItem(QXmlStreamWriter& writer, const AppcastItem& item) {
  writer.writeStartElement(QStringLiteral("item"));
  writer.writeTextElement(QStringLiteral("title"), item.title);
  // The namespace is declared on the root, so the writer emits this element with that prefix.
  writer.writeTextElement(kUpdatesNamespace, QStringLiteral("version"), item.version);
  writer.writeTextElement(QStringLiteral("description"), item.notes);
  writer.writeTextElement(QStringLiteral("pubDate"), item.publishedAt);
  writer.writeEmptyElement(QStringLiteral("enclosure"));
  writer.writeAttribute(QStringLiteral("url"), item.packageUrl);
  writer.writeAttribute(QStringLiteral("length"), QString::number(item.packageBytes));
  writer.writeAttribute(QStringLiteral("type"), item.packageType);
  writer.writeAttribute(kUpdatesNamespace, QStringLiteral("edSignature"), item.signature);
  writer.writeEndElement();
}

}  // namespace

std::vector<AppcastItem> readAppcast(const QByteArray& document) {
  QXmlStreamReader reader(document);
  // Only the first two start elements are checked by name; attributes on rss are not read.
  if (!reader.readNextStartElement() || reader.name() != QStringLiteral("rss") ||
      !reader.readNextStartElement() || reader.name() != QStringLiteral("channel"))
    refuseDocument();
  std::vector<AppcastItem> items;
  while (reader.readNextStartElement()) {
    // Channel-level elements such as its title are skipped and rewritten fresh by writeAppcast.
    if (reader.name() == QStringLiteral("item") && reader.namespaceUri().isEmpty())
      items.push_back(readItem(reader));
    else
      reader.skipCurrentElement();
  }
  // The rest of the document must be well-formed too.
  while (!reader.atEnd()) reader.readNext();
  if (reader.hasError()) refuseDocument();
  return items;
}

QByteArray writeAppcast(const std::vector<AppcastItem>& items) {
  QByteArray document;
  QXmlStreamWriter writer(&document);
  // The indentation only adds whitespace between elements, which the reader steps over and
  // readElementText does not see.
  writer.setAutoFormatting(true);
  writer.writeStartDocument();
  writer.writeStartElement(QStringLiteral("rss"));
  writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
  // Declared before the channel so that every item written later can use the prefix.
  writer.writeNamespace(kUpdatesNamespace, QStringLiteral("keldora"));
  writer.writeStartElement(QStringLiteral("channel"));
  writer.writeTextElement(QStringLiteral("title"), kChannelTitle);
  for (const AppcastItem& item : items) writeItem(writer, item);
  writer.writeEndElement();
  writer.writeEndElement();
  writer.writeEndDocument();
  return document;
}

// Versions are compared as exact text; a repeated version takes the old item's place in the list,
// and a new one goes to the front.
void putAppcastItem(std::vector<AppcastItem>& items, AppcastItem item) {
  const auto same = std::find_if(items.begin(), items.end(),
                                 [&](const AppcastItem& old) { return old.version == item.version; });
  if (same != items.end())
    *same = std::move(item);
  else
    items.insert(items.begin(), std::move(item));
}

bool isXmlText(const QString& text) {
  // Converting to UCS-4 lets a surrogate pair be checked as the one code point it forms, for
  // example U+1F600 in the last range.
  const QList<uint> characters = text.toUcs4();
  return std::all_of(characters.begin(), characters.end(), [](uint c) {
    // Tab, line feed and carriage return are the only characters below 0x20 allowed, and U+FFFE
    // and U+FFFF are excluded.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
  });
}

}  // namespace kd::server
