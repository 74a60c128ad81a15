#pragma once
// SendEmail: sends one e-mail message through an SMTP server in one blocking call on the caller's
// thread (libcurl's SMTP client; the MIME text is built by mail_message.h).
//
// Transport security: with a port of 465 the connection is TLS from the start; on any other
// port STARTTLS is used before anything else whenever the server offers it. Server certificates
// are verified against the system's trusted authorities, plus the file named by the environment
// variable PAGEHOARD_SMTP_CAFILE when it is set (a private authority or a self-signed server).
// The password is handed only to the client: it is never logged, shown or put in a result text.
//
// Texts of the records are wide strings; they are converted to the system code page (see
// MailCharset in mail_message.h) before they reach the client.

#include <functional>
#include <string>

#include "runtime/services/mail_records.h"

namespace pgh {

// Result codes of SendEmail.
inline constexpr int kMailSent = 0;
inline constexpr int kMailClientFailed = -1;   // the client could not be set up from TPghSmtp
inline constexpr int kMailMessageFailed = -2;  // the message could not be built from TPghMail
inline constexpr int kMailSendFailed = -3;     // connecting or sending failed

// What the client is doing, in the order the states come.
enum TPghMailStatus {
    msResolving,     // looking the server up
    msConnecting,    // opening the connection
    msConnected,     // connected, greeted, secured and logged in as configured
    msSending,       // the message text is going out
    msSent,          // the server took the message
    msDisconnected,  // the connection is closed (after success or failure)
};

// Sender is the TPghSmtp record of the call. Texts are ASCII and never hold the password.
using TPghMailStatusEvent =
    std::function<void(const void* Sender, TPghMailStatus Status, const std::string& StatusText)>;

// Sends Mail through Smtp; ErrorCode receives one of the codes above. True only when sent.
// OnStatus may be empty. Nothing is sent when the message cannot be built in full (a bad
// address, a header with a line break, an attachment that cannot be read), and no
// attachment is read after the connection is opened.
bool SendEmail(const TPghSmtp& Smtp, const TPghMail& Mail, const TPghMailStatusEvent& OnStatus,
               int& ErrorCode);

// SendEmail that also says why it failed in words a user can act on (for command-line tools);
// *Reason is cleared on success. The reason never holds the password.
bool SendEmailExplained(const TPghSmtp& Smtp, const TPghMail& Mail,
                        const TPghMailStatusEvent& OnStatus, int& ErrorCode, std::string* Reason);

}  // namespace pgh
