#pragma once
// The records of one e-mail message and of the SMTP server that sends it: what the message's
// MIME text is built from (mail_message.h) and what the mail client takes (runtime/network).

#include <cstdint>
#include <string>

namespace pgh {

// The SMTP server.
struct TPghSmtp {
    std::u16string Server;  // host name or address
    std::int32_t Port = 0;
    bool NeedLogin = false;  // LOGIN authentication when true, none otherwise
    std::u16string UserName;
    std::u16string Password;
};

// One message.
struct TPghMail {
    std::u16string From;         // sender address
    std::u16string To;           // address list ("a@x, Name <b@y>; c@z")
    std::u16string Body;         // plain text or HTML
    std::u16string Attachments;  // full paths separated by ";"
    std::u16string CC;
    std::u16string BCC;  // receives the message; never appears in its headers
    std::u16string Subject;
    bool HtmlFormat = false;
};

}  // namespace pgh
