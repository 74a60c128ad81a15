#pragma once
// The SMTP settings ("Settings\Smtp", see settings_tree.h) as the senders of mail use them, and
// the body of a mail that carries an article. Thread: the user-interface thread.

#include <string>
#include <string_view>

#include "runtime/model/resource_interfaces.h"
#include "runtime/services/mail_records.h"

namespace pgh {

struct TPghSmtpSettings {
    TPghSmtp Smtp;             // the password from its protected value (smtp_password.h)
    std::u16string SelfEmail;  // the sender address
};

// Reads the values now, through the settings component; missing values give the defaults
// (empty texts, port 0, login wanted).
TPghSmtpSettings ReadPghSmtpSettings();

// Text, then CR LF CR LF and the article's HTML; Text alone without an article.
std::u16string ArticleMailBody(std::u16string_view Text, IPghArticle* Article);

}  // namespace pgh
