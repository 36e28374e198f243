// Reading messages: headers decoded, the body chosen among alternatives,
// attachments read by kind, and damaged mail read as far as it goes.
#include "message_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "agent_testing.h"
#include "platform/error_codes.h"

namespace trvmail {
namespace {

// A nonzero result fails the test without stopping it and prints the message bytes; whatever out
// holds is still returned.
MessageText Read(const std::string& bytes) {
  MessageText out;
  EXPECT_EQ(ReadMessageText(bytes, &out, nullptr), 0) << bytes;
  return out;
}

// True when word occurs anywhere in text.
bool Has(const std::string& text, const std::string& word) { return text.find(word) != std::string::npos; }

TEST(MessageText, DecodesHeaders) {
  // Encoded words come in both B and Q forms; adjacent encoded words are joined without the space
  // between them, and "_" in a Q word becomes a space, giving "Café budžet" for the subject.
  const MessageText m = Read(
      "From: =?UTF-8?B?Wm/DqyBNw7xsbGVy?= <zoe@example.org>\n"
      "To: Bob <bob@example.org>, carol@example.org\n"
      "Cc: =?ISO-8859-1?Q?Ren=E9?= <rene@example.org>\n"
      "Subject: =?ISO-8859-1?Q?Caf=E9?= =?UTF-8?Q?_bud=C5=BEet?=\n"
      "Date: Tue, 3 Mar 2020 10:00:00 +0100\n"
      "\n"
      "Hello.\n");
  EXPECT_EQ(m.author, "Zo\xC3\xAB M\xC3\xBCller");
  EXPECT_TRUE(Has(m.from, "zoe@example.org")) << m.from;
  EXPECT_TRUE(Has(m.from, "Zo\xC3\xAB")) << m.from;
  EXPECT_TRUE(Has(m.to, "Bob") && Has(m.to, "carol@example.org")) << m.to;
  EXPECT_TRUE(Has(m.cc, "Ren\xC3\xA9")) << m.cc;
  // The literal is split so that 'e' is not read as another hex digit of the \xBE escape.
  EXPECT_EQ(m.subject, "Caf\xC3\xA9 bud\xC5\xBE" "et");
  ASSERT_TRUE(m.date.has_value());
  // Seconds since the epoch in UTC, so the +0100 offset in the header is taken off.
  EXPECT_EQ(*m.date, 1583226000);
  EXPECT_EQ(m.text, "Hello.\n");
}

// Raw 8-bit header bytes that are not UTF-8 are taken as CP1252; the
// author is the address when the sender gives no name.
TEST(MessageText, UndeclaredHeaderBytesAndBareAddresses) {
  // Bytes 0xFC and 0xDF are ü and ß in CP1252; the split literal again keeps 'e' out of the
  // escape.
  const MessageText m = Read("From: ann@example.org\nSubject: Gr\xFC\xDF" "e\n\nx\n");
  EXPECT_EQ(m.author, "ann@example.org");
  EXPECT_EQ(m.subject, "Gr\xC3\xBC\xC3\x9F" "e");
  // With no Date header the date is left empty rather than set to zero.
  EXPECT_FALSE(m.date.has_value());
}

struct BodyCase {
  const char* name;
  std::string message;
  const char* present;  // words the text holds
  const char* absent;   // and words it must not
};

// For the mixed case, the octet-stream part named notes.md must add "agenda" to the text, while
// the image part must leave no trace, not even its filename. For the damaged base64 case, the
// stray "!!!" and an unknown charset must still let "hello" through.
const BodyCase kBodies[] = {
    {"plain text preferred to HTML",
     "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/html\n\n"
     "<p>htmlword</p>\n--b\nContent-Type: text/plain\n\nplainword\n--b--\n",
     "plainword", "htmlword"},
    {"HTML alone through the extractor",
     "Content-Type: text/html; charset=utf-8\n\n<html><style>.x{}</style><p>Caf&eacute; hour</p>",
     "Caf\xC3\xA9 hour", "style"},
    {"quoted-printable Latin-1",
     "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
     "Stra=DFe\n",
     "Stra\xC3\x9F" "e", "=DF"},
    {"text attachments with their names, others left out",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
     "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=notes.md\n"
     "Content-Transfer-Encoding: base64\n\nIyBNaW51dGVzCgphZ2VuZGEK\n"
     "--b\nContent-Type: image/png\nContent-Disposition: attachment; filename=a.png\n"
     "Content-Transfer-Encoding: base64\n\niVBORw0KGgoAAAANSUhEUgAA\n--b--\n",
     "agenda", "a.png"},
    {"a forwarded message's words",
     "Content-Type: message/rfc822\n\nFrom: Dan <dan@example.org>\nSubject: inner topic\n\ninner body\n",
     "inner topic", "zzz"},
    {"a multipart cut off before its close",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nfirst part\n"
     "--b\nContent-Type: text/plain\n\ncut sho",
     "cut sho", "zzz"},
    {"broken base64 and an unknown charset",
     "Content-Type: text/plain; charset=x-no-such\nContent-Transfer-Encoding: base64\n\n"
     "aGVsbG8gd29y!!!bGQ\n",
     "hello", "zzz"},
};

TEST(MessageText, ChoosesAndDecodesTheBody) {
  for (const BodyCase& c : kBodies) {
    SCOPED_TRACE(c.name);
    // Every case gets the same From, Subject and MIME-Version headers in front of its own
    // Content-Type headers.
    const MessageText m = Read("From: a@example.org\nSubject: s\nMIME-Version: 1.0\n" + c.message);
    EXPECT_TRUE(Has(m.text, c.present)) << m.text;
    EXPECT_FALSE(Has(m.text, c.absent)) << m.text;
  }
}

// PDF and office attachments go through the extractor programs; one they
// cannot read is reported, and the rest of the message still counts.
TEST(MessageText, ReadsAttachmentsThroughTheExtractorPrograms) {
  // access with X_OK checks that the program is present and executable; without it the test is
  // skipped, not failed.
  if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "pdftotext is not installed";
  const MessageText m = Read(
      "From: a@example.org\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Type: text/plain\n\nsee attached\n"
      "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"report.pdf\"\n\n" +
      agent_testing::kTinyPdf +
      "--b\nContent-Type: application/vnd.oasis.opendocument.text\n"
      "Content-Disposition: attachment; filename=broken.odt\n\nnot a zip\n--b--\n");
  EXPECT_TRUE(Has(m.text, "see attached")) << m.text;
  EXPECT_TRUE(Has(m.text, "report.pdf\nTiny\n")) << m.text;
  EXPECT_TRUE(Has(m.text, "Hello PDF")) << m.text;
  // Only the ODT part, whose body is not a zip, is reported as unread; the PDF part is read.
  ASSERT_EQ(m.unread.size(), 1u);
  EXPECT_TRUE(Has(m.unread[0], "broken.odt: unzip failed")) << m.unread[0];
}

TEST(MessageText, RefusesWhatIsNoMessage) {
  // The length 16 is given explicitly because the bytes hold NULs, which would otherwise end the
  // string early; the split literal keeps 'E' out of the \x7f escape.
  const std::string kBad[] = {
      "",
      std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16),
  };
  for (const std::string& bytes : kBad) {
    MessageText out;
    // The error code is compared as int, the type ReadMessageText returns.
    EXPECT_EQ(ReadMessageText(bytes, &out, nullptr), static_cast<int>(platform::ERROR_BAD_FORMAT));
  }
}

}  // namespace
}  // namespace trvmail
