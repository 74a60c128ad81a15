#pragma once
// The MIME text of one e-mail message, built from a TPghMail (mail_records.h).
//
// Structure:
//   HtmlFormat false, no attachments: one "text/plain" body
//   HtmlFormat true:  "multipart/mixed" of an empty "text/plain" part, the "text/html" part
//                     holding the body, then one part per attachment
//   HtmlFormat false with attachments: "multipart/mixed" of the "text/plain" body, then one
//                     part per attachment
// Texts are in the mail charset (MailCharset), declared on every text part; bodies and
// attachments are base64 with lines of 76 characters, so no line of the message is longer
// than 998 bytes and the body's bytes arrive exactly. Header texts that are not short plain
// ASCII go as RFC 2047 encoded words (folded), file names of attachments as RFC 2231
// parameters. BCC recipients are in the envelope only.
//
// Thread: any.

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/services/mail_records.h"

namespace pgh {

// A message that cannot be built; what() says why in words for a user (never a password).
class EMailBuildError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TMailAddress {
    std::u16string Name;  // display name; may be empty
    std::string Address;  // the bare address (user@host), printable ASCII
};

// The code page the message texts are converted to and the charset name declared for it: the
// system code page when it has a charset name mail readers know, else UTF-8.
struct TMailCharset {
    unsigned CodePage;
    std::string Name;
};
TMailCharset MailCharset();

// Parses an address list: entries separated by "," or ";" outside quotes and angle brackets,
// each "addr@host", "Name <addr@host>" or "\"Name\" <addr@host>"; empty entries are skipped.
// Throws EMailBuildError for an entry that is not an address (no "@", spaces or control
// characters in the address, a line break anywhere). What names the field in the message.
std::vector<TMailAddress> ParseMailAddressList(std::u16string_view Text, const char* What);

// The paths of an attachment list: split at ";", each piece trimmed; empty pieces and paths
// that do not exist are dropped. Throws EMailBuildError for a path that exists but is not a
// regular file (a folder).
std::vector<std::u16string> MailAttachmentPaths(std::u16string_view List);

struct TBuiltMail {
    std::string Sender;                   // envelope sender
    std::vector<std::string> Recipients;  // To, CC and BCC addresses, in that order
    std::string Text;                     // the whole message, CR LF line ends
};

// Base64 (RFC 2045 alphabet and padding) in lines of 76 characters, each ended by CR LF; no
// line for no bytes. Web archives and message files of the export use the same encoding.
std::string Base64Lines(std::string_view bytes);

// Builds the message; every attachment is read now. Throws EMailBuildError.
TBuiltMail BuildMailMessage(const TPghMail& Mail);

}  // namespace pgh
